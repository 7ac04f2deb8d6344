#!/usr/bin/env python3
"""Fault injection on the real program: Twinfolds.exe -quit under Wine, on trees that the
Unix side prepares so that a run meets a locked file, a read-only destination, a full disk,
a source that disappears after the scan, directory links, a log file inside a tree, nested
roots (also under another name of a directory, and across pairs), names that Windows cannot use
exactly (case twins, names whose bytes are not UTF-8, forbidden characters), FIFOs and sockets,
file times past mid-2248, no display to show an error on, and a scrap directory holding a link
or an object of the other kind where a run must put what it replaces; a run killed part-way
and a log file on a full disk. After every run the same invariant is checked:

  - every file that was in the primary or the secondary before the run is, after it, whole
    at its old place, at its place in the other tree or at its scrap path (the runs that
    have no scrap directory only ever fail to replace, so there the old file must be whole
    at its old place);
  - nothing outside the named trees (primary, secondary, scrap, log) changed;
  - the log ends every pair it started with its footer, after an "error:" line when the
    pair failed;
  - the exit code tells the outcome (0 complete, 1 an error, 2 incomplete, 3 a bad command
    line).

Every case prints its outcome and the suite ends with a table of them. The cases run side
by side on a few workers (TF_FAULT_JOBS, by default half the processors up to 4), each with a
Wine prefix of its own, on the display TF_DISPLAY names (else the test session's).
  faults.py TWINFOLDS_EXE FAULTS_HELPER_EXE     (TF_BUILD_DIR: the build tree, which keeps
                                                 the workers' prefixes)
"""
import ctypes
import hashlib
import os
import pwd
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

# The shared module is read from the source tree, which keeps no compiled copy of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixture"))
import wine_fixture  # noqa: E402

BUILD = os.environ.get("TF_BUILD_DIR", "")
PROGRAM, HELPER = (sys.argv[1:3] + ["", ""])[:2]
PRIMARY_TIME = 1609459200    # 2021-01-01: the primary's files are the newer ones
SECONDARY_TIME = 1577836800  # 2020-01-01
RUN_TIMEOUT = 120
# The display the runs show their boxes on: one of the suite's own when it is given one
# (tests/display/own-display.sh), else the test session's.
DISPLAY = os.environ.get("TF_DISPLAY") or \
    (open(os.path.join(BUILD, "display")).read().strip()
     if os.path.exists(os.path.join(BUILD, "display")) else "")


class Skip(Exception):
    """The case cannot run here; the text says why."""


win = wine_fixture.dos_path


# --- Trees -----------------------------------------------------------------------------

def write(path, data, mtime):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    os.utime(path, (mtime, mtime))


def make_tree(root, contents, mtime):
    """contents: relative path (with "/") -> text or bytes; None makes a directory."""
    os.makedirs(root, exist_ok=True)
    for rel, data in contents.items():
        if data is None:
            os.makedirs(os.path.join(root, rel), exist_ok=True)
        else:
            write(os.path.join(root, rel), data, mtime)


def snapshot(root, with_stat=False):
    """Relative path -> ("file", digest, size) / ("dir",) / ("link", target); links are not
    followed. with_stat adds the mode and modification time of files."""
    found = {}
    if not os.path.lexists(root):
        return found

    def walk(directory, prefix):
        for entry in sorted(os.scandir(directory), key=lambda e: e.name):
            rel = prefix + entry.name
            if entry.is_symlink():
                found[rel] = ("link", os.readlink(entry.path))
            elif entry.is_dir():
                found[rel] = ("dir",)
                walk(entry.path, rel + "/")
            elif not entry.is_file():
                # A FIFO, socket or device: never opened (a FIFO's read would wait).
                found[rel] = ("special", stat.S_IFMT(entry.stat(follow_symlinks=False).st_mode))
            else:
                with open(entry.path, "rb") as f:
                    data = f.read()
                record = ("file", hashlib.sha256(data).hexdigest(), len(data))
                if with_stat:
                    st = os.stat(entry.path)
                    record += (st.st_mode, st.st_mtime_ns)
                found[rel] = record

    if os.path.isdir(root) and not os.path.islink(root):
        walk(root, "")
    else:
        found[""] = ("file-or-link",)
    return found


def describe(record):
    if record is None:
        return "nothing"
    if record[0] == "file":
        return "a %d-byte file %s" % (record[2], record[1][:8])
    return record[0]


def contents_of(tree):
    """The digests of all whole files of a snapshot."""
    return {r[1] for r in tree.values() if r[0] == "file"}


# --- Running the program ---------------------------------------------------------------

class Session:
    """A Wine session to run the helper in: the test suite's own, or a non-root user's."""

    def __init__(self, prefix, user=None, home=None):
        self.user = user
        self.env = wine_fixture.wine_env(prefix, BUILD)
        if DISPLAY:
            self.env["DISPLAY"] = DISPLAY
        if home:
            self.env["HOME"] = home

    def command(self, argv):
        if self.user is None:
            return argv, dict(os.environ, **self.env)
        pairs = ["%s=%s" % kv for kv in self.env.items()]
        path = "PATH=" + os.environ.get("PATH", "/usr/bin:/bin")
        return ["runuser", "-u", self.user, "--", "env", path] + pairs + argv, None

    def call(self, argv, timeout=RUN_TIMEOUT):
        cmd, env = self.command(argv)
        return subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)

    def start(self, argv):
        cmd, env = self.command(argv)
        return subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)


class Run:
    def __init__(self, stdout):
        text = stdout.decode("cp1252", "replace")
        self.boxes = [l[5:] for l in text.splitlines() if l.startswith("box: ")]
        self.finished = "finished: 1" in text.splitlines()
        codes = [l[6:] for l in text.splitlines() if l.startswith("exit: ")]
        self.exit_code = int(codes[0]) if codes else None
        self.lock_failed = [l for l in text.splitlines() if l.startswith("lock-failed: ")]
        self.output = text


def helper_argv(session, program, helper, arguments, locks=()):
    session.env["TF_PROGRAM"] = win(program)
    argv = ["wine", helper, "run"]
    for path in locks:
        argv += ["--lock", win(path)]
    return argv + ["--", "-quit"] + arguments


def run_program(session, arguments, locks=(), program=None, helper=None):
    argv = helper_argv(session, program or PROGRAM, helper or HELPER, arguments, locks)
    done = session.call(argv)
    run = Run(done.stdout)
    if run.lock_failed:
        raise RuntimeError("cannot lock: %s" % run.lock_failed)
    if not run.finished:
        raise RuntimeError("the program did not end by itself:\n%s%s"
                           % (run.output, done.stderr.decode(errors="replace")[-2000:]))
    return run


# --- The checks ------------------------------------------------------------------------

class Case:
    """One case's work directory: P (primary), S (secondary), SC (scrap), log.txt, and
    outside/, which no run may touch."""

    def __init__(self, base, name):
        self.dir = os.path.join(base, name)
        os.makedirs(self.dir)
        self.primary = os.path.join(self.dir, "P")
        self.secondary = os.path.join(self.dir, "S")
        self.scrap = os.path.join(self.dir, "SC")
        self.log = os.path.join(self.dir, "log.txt")
        make_tree(os.path.join(self.dir, "outside"),
                  {"sentinel.txt": "outside the trees", "sub/deep.txt": "deep"},
                  SECONDARY_TIME)

    def arguments(self, scrap=True, log=True, extra=()):
        args = ["-primary", win(self.primary), "-secondary", win(self.secondary)]
        if scrap:
            args += ["-scrap", win(self.scrap)]
        if log:
            args += ["-log", win(self.log)]
        return args + list(extra)

    def named(self):
        return [self.primary, self.secondary, self.scrap, self.log]

    def everything(self):
        """The whole work directory but the log, which a refused run still appends to."""
        log = os.path.relpath(self.log, self.dir)
        return {rel: record for rel, record in snapshot(self.dir, with_stat=True).items()
                if rel != log}

    def before(self):
        self.whole = self.everything()
        self.trees = {"P": snapshot(self.primary), "S": snapshot(self.secondary)}
        self.scrap_before = snapshot(self.scrap)
        self.outside = self.outside_snapshot()
        self.log_before = read_bytes(self.log)

    def outside_snapshot(self):
        everything = snapshot(self.dir, with_stat=True)
        named = [os.path.relpath(p, self.dir) for p in self.named()]
        return {rel: record for rel, record in everything.items()
                if not any(rel == n or rel.startswith(n + "/") for n in named)}

    def check(self, scrap=True, exempt=(), log=True):
        """The problems found after a run; exempt names before-files (as "P/rel") that the
        test itself removed; log=False leaves the log to the caller (a killed run's)."""
        after = {"P": snapshot(self.primary), "S": snapshot(self.secondary),
                 "SC": snapshot(self.scrap)}
        problems = []
        for side, other in (("P", "S"), ("S", "P")):
            for rel, record in sorted(self.trees[side].items()):
                if record[0] != "file" or "%s/%s" % (side, rel) in exempt:
                    continue
                if os.path.join(self.dir, side, rel) == self.log:
                    continue  # the log is checked on its own
                places = [(side, rel), (other, rel)] + ([("SC", rel)] if scrap else [])
                if not any(after[t].get(r, (None, None))[1] == record[1] for t, r in places):
                    problems.append("%s/%s (%s) lost: %s" % (
                        side, rel, describe(record),
                        "; ".join("%s/%s holds %s" % (t, r, describe(after[t].get(r)))
                                  for t, r in places)))
        changed = diff(self.outside, self.outside_snapshot())
        if changed:
            problems.append("outside the trees: " + ", ".join(changed))
        torn, self.leftovers = self.partial_files(after)
        problems += torn
        if log:
            problems += log_problems(self.log, self.log_before)
        self.after = after
        return problems

    def partial_files(self, after):
        """Files whose contents are no whole file of before the run. At a name that one of
        the trees had, such a file is torn: it would pass for a real file at the next run.
        At any other name it is a leftover temporary, which the next run is to remove."""
        whole = contents_of(self.trees["P"]) | contents_of(self.trees["S"]) | \
            contents_of(self.scrap_before)
        names = set(self.trees["P"]) | set(self.trees["S"])
        torn, leftovers = [], []
        for side in ("P", "S", "SC"):
            for rel, record in after[side].items():
                if record[0] != "file" or record[1] in whole:
                    continue
                if os.path.join(self.dir, side, rel) == self.log:
                    continue
                where = "%s/%s (%s)" % (side, rel, describe(record))
                if rel in names:
                    torn.append("torn file at " + where)
                else:
                    leftovers.append(where)
        return torn, leftovers


def diff(before, after):
    changes = []
    for rel in sorted(set(before) | set(after)):
        if before.get(rel) != after.get(rel):
            changes.append("%s: %s -> %s" % (rel, describe(before.get(rel)),
                                             describe(after.get(rel))))
    return changes


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


ACTION = re.compile(r"^(ignore|leave|move|copy|remove):")


def log_blocks(text):
    """Parses a log: returns (blocks, problems); each block is its list of action lines."""
    if text and not text.endswith("\r\n"):
        return [], ["the log's last line has no CR LF"]
    lines = text.split("\r\n")[:-1] if text else []
    if any("\n" in l or "\r" in l for l in lines):
        return [], ["a line of the log does not end with CR LF"]
    blocks, problems, i = [], [], 0

    def expect(test, what):
        nonlocal i
        if i < len(lines) and test(lines[i]):
            i += 1
            return True
        problems.append("log line %d: expected %s, found %r"
                        % (i + 1, what, lines[i] if i < len(lines) else "<end>"))
        return False

    while i < len(lines) and not problems:
        ok = expect(lambda l: l.startswith("Twinfolds at "), "the header") and \
            expect(lambda l: l.startswith("Primary "), "Primary") and \
            expect(lambda l: l.startswith("Secondary "), "Secondary")
        if not ok:
            break
        if i < len(lines) and lines[i].startswith("Scrap "):
            i += 1
        if not (expect(lambda l: l == "", "an empty line") and
                expect(lambda l: l == "", "an empty line")):
            break
        actions = []
        while i < len(lines) and ACTION.match(lines[i]):
            actions.append(lines[i])
            i += 1
        # A pair that ended with an error, or incomplete, says so in its last line.
        if i < len(lines) and lines[i].startswith("error:"):
            actions.append(lines[i])
            i += 1
        if not (expect(lambda l: l == "", "the footer") and
                expect(lambda l: l == "", "the footer")):
            break
        blocks.append(actions)
    return blocks, problems


def appended(data, before):
    """What a run added to a log that held before (a killed run's block has no footer)."""
    return data[len(before):] if before and data.startswith(before) else data


def log_problems(path, before):
    """The log keeps its old bytes and ends every block (every started pair) with the footer."""
    data = read_bytes(path)
    if data is None:
        return [] if before is None else ["the log file has gone"]
    problems = []
    if before is not None and not data.startswith(before):
        problems.append("the log lost its earlier contents")
    return problems + log_blocks(appended(data, before).decode("utf-8", "replace"))[1]


def log_actions(case):
    data = read_bytes(case.log)
    blocks = log_blocks(data.decode("utf-8", "replace"))[0] if data else []
    return [a for block in blocks for a in block]


# --- The cases -------------------------------------------------------------------------
# Each case function records the outcome of each of its variants with outcomes.attempt:
# the variant's function returns the outcome text ("pass: ...") or raises AssertionError
# with the problems found, or Skip.

class Outcomes:
    def __init__(self):
        self.table = []

    def attempt(self, variant, function):
        begun = time.time()
        try:
            outcome = function()
        except Skip as skip:
            outcome = "skipped: %s" % skip
        except AssertionError as failure:
            problems = failure.args[0] if failure.args else "failed"
            outcome = "FAIL: " + (problems if isinstance(problems, str) else "; ".join(problems))
        except Exception as error:
            outcome = "FAIL: %s: %s" % (type(error).__name__, error)
        self.record(variant, outcome, begun)

    def skip(self, variant, reason):
        self.record(variant, "skipped: %s" % reason, time.time())

    def record(self, variant, outcome, begun):
        print("[%5.1fs] %-42s %s" % (time.time() - begun, variant, outcome), flush=True)
        self.table.append((variant, outcome))


# The exit codes of a "-quit" run.
EXIT_COMPLETE, EXIT_ERROR, EXIT_INCOMPLETE, EXIT_BAD_COMMAND = 0, 1, 2, 3


def last_block(case):
    """The action lines of the log's last block, or None when the run wrote no block."""
    data = read_bytes(case.log)
    if data is None or data == case.log_before:
        return None
    blocks = log_blocks(appended(data, case.log_before).decode("utf-8", "replace"))[0]
    return blocks[-1] if blocks else None


def expect_clean(case, run, scrap=True, exempt=()):
    problems = case.check(scrap=scrap, exempt=exempt)
    if run.boxes:
        problems.insert(0, "error shown: %s" % " / ".join(run.boxes))
    if run.exit_code != EXIT_COMPLETE:
        problems.insert(0, "exit code %s, expected %d" % (run.exit_code, EXIT_COMPLETE))
    block = last_block(case)
    if block and block[-1].startswith("error:"):
        problems.append("the log names an error: %s" % block[-1])
    if problems:
        raise AssertionError(problems)


def expect_error(case, run, want=(), scrap=True):
    """The run showed an error (with one of the texts of want, when given) and the
    invariant holds."""
    problems = case.check(scrap=scrap)
    if not run.boxes:
        problems.insert(0, "no error was shown")
    elif want and not any(w in b for w in want for b in run.boxes):
        problems.insert(0, "error shown %r, expected one with %r" % (run.boxes, want))
    if run.exit_code != EXIT_ERROR:
        problems.insert(0, "exit code %s, expected %d" % (run.exit_code, EXIT_ERROR))
    block = last_block(case)
    # On one line: a system's message ends in CR LF before the call's name.
    shown = re.sub(r"[\r\n]+", " ", run.boxes[0]) if run.boxes else ""
    if block is not None and run.boxes and (not block or block[-1] != "error:" + shown):
        problems.append("the log's block does not end with the error: %r"
                        % (block[-1] if block else None))
    if problems:
        raise AssertionError(problems)
    left = "; left over: %s" % ", ".join(case.leftovers) if case.leftovers else ""
    return "pass: error shown: " + " / ".join(run.boxes) + left


def expect_refused(case, run, want=None):
    """The run was refused before it touched anything: the error (the text want, when given)
    shown, exit code 1, the log's last block ending with the refusal, and nothing else in the
    case's directory changed (the trees, the scrap directory and what lies outside them), which
    is more than the invariant asks."""
    problems = [] if run.boxes else ["no error was shown"]
    if want is not None and run.boxes and run.boxes[0] != want:
        problems.append("error shown %r, expected %r" % (run.boxes[0], want))
    if run.exit_code != EXIT_ERROR:
        problems.append("exit code %s, expected %d" % (run.exit_code, EXIT_ERROR))
    block = last_block(case)
    if not block or block[-1] != "error:" + (run.boxes[0] if run.boxes else ""):
        problems.append("the log has no block ending with the refusal: %r" % block)
    problems += diff(case.whole, case.everything())
    problems += log_problems(case.log, case.log_before)
    if problems:
        raise AssertionError(problems)
    return "pass: error shown: %s; nothing changed" % " / ".join(run.boxes)


def variant_case(base, variant):
    return Case(base, re.sub(r"\W+", "-", variant).strip("-"))


# Wine's text for error 32, and the one Windows gives.
LOCKED = ("Sharing violation", "being used by another process")


def replace_fixture(case, scrap):
    """One file to replace (the primary's is newer), one new file on the primary, one file
    the same on both, and with a scrap directory one extra on the secondary (without one,
    nothing but the replacement is to be deleted)."""
    make_tree(case.primary, {"a.txt": "new primary text, longer", "same.txt": "same",
                             "z-new.txt": "new"}, PRIMARY_TIME)
    make_tree(case.secondary, {"a.txt": "old secondary text"}, SECONDARY_TIME)
    if scrap:
        write(os.path.join(case.secondary, "m-extra.txt"), "extra", SECONDARY_TIME)
    write(os.path.join(case.secondary, "same.txt"), "same", PRIMARY_TIME)


def case_locked(base, session, outcomes):
    """The test's helper process holds the file open without sharing while the program
    runs."""
    def locked(variant, side, scrap, want):
        case = variant_case(base, variant)
        replace_fixture(case, scrap)
        case.before()
        run = run_program(session, case.arguments(scrap=scrap),
                          locks=[os.path.join(case.dir, side, "a.txt")])
        return expect_error(case, run, want, scrap=scrap)

    # Moving the locked file aside and reading it meet the sharing violation; a copy made
    # beside it and renamed over it is refused as a rename over an open file.
    for variant, side, scrap, want in (
            ("locked destination, scrap", "S", True, LOCKED),
            ("locked destination, no scrap", "S", False, LOCKED + ("Access denied",)),
            ("locked source", "P", True, LOCKED)):
        outcomes.attempt(variant, lambda: locked(variant, side, scrap, want))


def unmanaged_windows(session):
    """Without a window manager Wine waits two seconds for one to withdraw every window that
    is hidden, an answered error box too; unmanaged windows are hidden at once."""
    session.call(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                  "/d", "N", "/f"])


def nobody_session(base):
    """A Wine session of a non-root user with its own prefix (as root, Wine writes read-only
    files all the same). The prefix is kept in the build tree when that user can reach it,
    since making one takes a while."""
    if os.geteuid() != 0:
        return None, None
    if not shutil.which("runuser"):
        raise Skip("running as root and there is no runuser to run as another user")
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        raise Skip("running as root and there is no user \"nobody\"")
    reach = subprocess.run(["runuser", "-u", "nobody", "--", "test", "-x", BUILD],
                           capture_output=True)
    holder = os.path.join(BUILD if reach.returncode == 0 else base, "faults-user")
    os.makedirs(holder, exist_ok=True)
    os.chown(holder, user.pw_uid, user.pw_gid)
    prefix = os.path.join(holder, "prefix")
    session = Session(prefix, user="nobody", home=holder)
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        done = session.call(["wineboot", "-i"], timeout=240)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            raise Skip("cannot make a Wine prefix for user nobody: %s"
                       % done.stderr.decode(errors="replace")[-500:])
    unmanaged_windows(session)
    return session, user


def give_to(user, path):
    for directory, dirs, files in os.walk(path):
        for name in [directory] + [os.path.join(directory, n) for n in dirs + files]:
            os.lchown(name, user.pw_uid, user.pw_gid)


def case_read_only(base, session, outcomes):
    """Run as a user for whom the read-only bit holds: a read-only file to replace, with
    and without scrap, and a read-only directory to copy a new file into."""
    try:
        user_session, user = nobody_session(base)
    except Skip as skip:
        outcomes.skip("read-only destination", skip)
        return
    session = user_session or session

    def read_only(variant, scrap, what):
        case = variant_case(base, variant)
        # Copies the user can reach whatever the build tree's place.
        program = os.path.join(case.dir, "Twinfolds.exe")
        helper = os.path.join(case.dir, "faults_helper.exe")
        shutil.copy(PROGRAM, program)
        shutil.copy(HELPER, helper)
        if what == "extra dir":
            # A read-only directory only on the secondary, holding a read-only file.
            make_tree(case.primary, {"keep.txt": "keep"}, PRIMARY_TIME)
            make_tree(case.secondary, {"keep.txt": "keep", "old/in.txt": "in"}, PRIMARY_TIME)
            if user:
                give_to(user, case.dir)
            os.chmod(os.path.join(case.secondary, "old", "in.txt"), 0o444)
            os.chmod(os.path.join(case.secondary, "old"), 0o555)
            case.before()
            try:
                run = run_program(session, case.arguments(scrap=scrap), program=program,
                                  helper=helper)
            finally:
                for directory in (os.path.join(case.secondary, "old"),
                                  os.path.join(case.scrap, "old")):
                    if os.path.isdir(directory):
                        os.chmod(directory, 0o755)
            expect_clean(case, run, scrap=scrap, exempt=() if scrap else ("S/old/in.txt",))
            if "old" in case.after["S"]:
                raise AssertionError(["the read-only directory is still on the secondary"])
            return "pass: removed"
        if what == "dir":
            make_tree(case.primary, {"d/a.txt": "new primary text", "d/b.txt": "b",
                                     "d/n.txt": "n"}, PRIMARY_TIME)
            make_tree(case.secondary, {"d/a.txt": "old secondary text", "d/b.txt": "b"},
                      SECONDARY_TIME)
            if user:
                give_to(user, case.dir)
            target = os.path.join(case.secondary, "d")
            os.chmod(target, 0o555)
            case.before()
            try:
                run = run_program(session, case.arguments(scrap=scrap), program=program,
                                  helper=helper)
            finally:
                os.chmod(target, 0o755)
            return expect_error(case, run, scrap=scrap)
        # A read-only secondary file to replace and one to remove, twice in a row: the second
        # time the scrap directory holds the read-only copies the first run put there. The
        # read-only primary file is only read.
        for round in (1, 2):
            make_tree(case.primary, {"d/a.txt": "new primary text %d" % round, "d/b.txt": "b"},
                      PRIMARY_TIME + round)
            make_tree(case.secondary, {"d/a.txt": "old secondary text %d" % round,
                                       "d/gone.txt": "extra %d" % round}, SECONDARY_TIME)
            write(os.path.join(case.secondary, "d", "b.txt"), "b", PRIMARY_TIME + round)
            if user:
                give_to(user, case.dir)
            for rel in ("P/d/a.txt", "S/d/a.txt", "S/d/gone.txt"):
                os.chmod(os.path.join(case.dir, rel), 0o444)
            case.before()
            run = run_program(session, case.arguments(scrap=scrap), program=program,
                              helper=helper)
            gone = () if scrap else ("S/d/a.txt", "S/d/gone.txt")
            expect_clean(case, run, scrap=scrap, exempt=gone)
            problems = []
            if {r: v[:3] for r, v in case.after["S"].items()} != \
                    {r: v[:3] for r, v in case.trees["P"].items()}:
                problems.append("round %d: the secondary does not match the primary: %s"
                                % (round, diff(case.trees["P"], case.after["S"])))
            if scrap:
                for rel in ("d/a.txt", "d/gone.txt"):
                    if case.after["SC"].get(rel) != case.trees["S"][rel]:
                        problems.append("round %d: scrap holds %s at %s, not the last one"
                                        % (round, describe(case.after["SC"].get(rel)), rel))
            if os.stat(os.path.join(case.primary, "d", "a.txt")).st_mode & 0o222:
                problems.append("round %d: the read-only primary file was changed" % round)
            if problems:
                raise AssertionError(problems)
            for side in (case.primary, case.secondary, case.scrap):
                for directory, _, files in os.walk(side):
                    for name in files:
                        os.chmod(os.path.join(directory, name), 0o644)
        return "pass: replaced and removed twice, the last old copies in scrap" if scrap \
            else "pass: replaced and removed twice"

    try:
        for variant, scrap, what in (("read-only file, scrap", True, "file"),
                                     ("read-only file, no scrap", False, "file"),
                                     ("read-only directory, scrap", True, "dir"),
                                     ("read-only extra directory, scrap", True, "extra dir"),
                                     ("read-only extra directory, no scrap", False,
                                      "extra dir")):
            outcomes.attempt(variant, lambda: read_only(variant, scrap, what))
    finally:
        if user:
            session.call(["wineserver", "-w"])


def case_full_disk(base, session, outcomes):
    """The secondary is a 1 MiB tmpfs and the file to replace is 3 MiB: the copy runs out of
    room part way. Then the disk is given room and a run must complete."""
    case = Case(base, "full-disk")
    make_tree(case.primary, {"big.bin": os.urandom(3 << 20), "small.txt": "small"}, PRIMARY_TIME)
    os.makedirs(case.secondary)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs",
                              case.secondary], capture_output=True)
    if mounted.returncode != 0:
        outcomes.skip("full disk", "cannot mount a small tmpfs here: %s"
                      % mounted.stderr.decode(errors="replace").strip())
        return
    old = os.urandom(16 << 10)

    def full(scrap):
        for name in os.listdir(case.secondary):
            path = os.path.join(case.secondary, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        shutil.rmtree(case.scrap, ignore_errors=True)
        make_tree(case.secondary, {"big.bin": old}, SECONDARY_TIME)
        write(os.path.join(case.secondary, "small.txt"), "small", PRIMARY_TIME)
        case.before()
        run = run_program(session, case.arguments(scrap=scrap))
        return expect_error(case, run, scrap=scrap)

    def full_directory():
        # A directory only on the primary, copied whole: the file that meets the full disk
        # leaves no part of itself behind, under its own name or any other.
        primary = case.primary
        case.primary = os.path.join(case.dir, "P-directory")
        try:
            make_tree(case.primary, {"d/a.txt": "a", "d/big.bin": os.urandom(3 << 20),
                                     "d/z.txt": "z"}, PRIMARY_TIME)
            for name in os.listdir(case.secondary):
                path = os.path.join(case.secondary, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
            case.before()
            run = run_program(session, case.arguments(scrap=False))
            outcome = expect_error(case, run, scrap=False)
            if case.leftovers:
                raise AssertionError(["part of a file left: %s" % ", ".join(case.leftovers)])
            return outcome
        finally:
            case.primary = primary

    def room_again():
        subprocess.run(["mount", "-o", "remount,size=16m", case.secondary], check=True)
        case.before()
        run = run_program(session, case.arguments(scrap=False))
        problems = log_problems(case.log, case.log_before)
        if run.boxes:
            problems.append("error shown: %s" % " / ".join(run.boxes))
        if run.exit_code != EXIT_COMPLETE:
            problems.append("exit code %s" % run.exit_code)
        left = diff(snapshot(case.primary), snapshot(case.secondary))
        if left:
            problems.append("the secondary does not match the primary: " + ", ".join(left))
        if problems:
            raise AssertionError(problems)
        return "pass: completed, nothing left over"

    try:
        outcomes.attempt("full disk, scrap", lambda: full(True))
        outcomes.attempt("full disk, no scrap", lambda: full(False))
        outcomes.attempt("full disk, new directory", full_directory)
        outcomes.attempt("full disk, then room again", room_again)
    finally:
        if subprocess.run(["umount", case.secondary], capture_output=True).returncode:
            subprocess.run(["umount", "-l", case.secondary], capture_output=True)


class FanotifyGate:
    """Holds the first open of one file until the test has done its work: the kernel's
    permission events make the opening process wait for our answer."""
    FAN_CLOEXEC, FAN_CLASS_CONTENT, FAN_MARK_ADD = 0x1, 0x4, 0x1
    FAN_OPEN_PERM, FAN_ALLOW = 0x10000, 0x1
    EVENT = struct.Struct("=IBBHQii")

    def __init__(self, path, action):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64,
                                       ctypes.c_int, ctypes.c_char_p]
        self.fd = libc.fanotify_init(self.FAN_CLOEXEC | self.FAN_CLASS_CONTENT, os.O_RDONLY)
        if self.fd < 0:
            raise Skip("fanotify is not available: %s" % os.strerror(ctypes.get_errno()))
        if libc.fanotify_mark(self.fd, self.FAN_MARK_ADD, self.FAN_OPEN_PERM, -100,
                              path.encode()) != 0:
            os.close(self.fd)
            raise Skip("cannot watch %s: %s" % (path, os.strerror(ctypes.get_errno())))
        self.action, self.fired, self.stop = action, False, False
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()

    def serve(self):
        while not self.stop:
            if not select.select([self.fd], [], [], 0.1)[0]:
                continue
            data = os.read(self.fd, 4096)
            for offset in range(0, len(data), self.EVENT.size):
                fd = self.EVENT.unpack_from(data, offset)[5]
                try:
                    if not self.fired:
                        self.fired = True
                        self.action()
                finally:
                    os.write(self.fd, struct.pack("=iI", fd, self.FAN_ALLOW))
                    os.close(fd)

    def close(self):
        self.stop = True
        self.thread.join()
        os.close(self.fd)  # anything still waiting is let through


def case_vanishing_source(base, session, outcomes):
    """a.txt, b.txt, c\\ and d.txt, only on one side, are scanned together and copied across
    in that order. The first open of a.txt (inside its copy, the first action) is held while
    b.txt and c\\ are deleted, so their actions find their sources gone. The log's copy
    lines show that the run had scanned them before they went. From the secondary (with
    -extra) the walk also enters c\\ after its copy back, as it does every directory it has
    copied to the primary."""
    def vanishing(variant, side, extra):
        case = variant_case(base, variant)
        source, destination = (case.primary, case.secondary) if side == "P" else \
            (case.secondary, case.primary)
        make_tree(source, {"a.txt": "a", "b.txt": "b", "c/x.txt": "x", "d.txt": "d"},
                  PRIMARY_TIME)
        if side == "P":
            os.makedirs(destination)
        else:
            make_tree(destination, {"keep.txt": "keep"}, PRIMARY_TIME)  # a primary to run
        case.before()

        def remove_late_sources():
            os.remove(os.path.join(source, "b.txt"))
            shutil.rmtree(os.path.join(source, "c"))

        gate = FanotifyGate(os.path.join(source, "a.txt"), remove_late_sources)
        try:
            proc = session.start(helper_argv(session, PROGRAM, HELPER,
                                             case.arguments(extra=extra)))
            out, _ = proc.communicate(timeout=RUN_TIMEOUT)
        finally:
            gate.close()
        run = Run(out)
        if not run.finished:
            raise AssertionError(["the program did not end by itself: " + run.output])
        if not gate.fired:
            raise AssertionError(["the run never opened a.txt"])
        expect_clean(case, run, exempt={side + "/b.txt", side + "/c/x.txt"})
        actions = log_actions(case)
        problems = []
        for name in ("b.txt", "c"):
            line = "copy:%s to %s" % (win(os.path.join(source, name)),
                                      win(os.path.join(destination, name)))
            if line not in actions:
                problems.append("no action was taken for %s: it went before it was scanned"
                                % name)
        left = diff(snapshot(case.primary), snapshot(case.secondary))
        if left:
            problems.append("the trees do not match: %s" % left)
        if problems:
            raise AssertionError(problems)
        return "pass: passed over without error"

    for variant, side, extra in (("source removed between scan and action", "P", []),
                                 ("secondary source removed, -extra", "S", ["-extra"])):
        outcomes.attempt(variant, lambda: vanishing(variant, side, extra))


def case_links(base, session, outcomes):
    """Directory links made on the Unix side (Wine shows them as DIRECTORY|REPARSE_POINT)
    to directories outside the trees: one only on each side and one of the same name on
    both sides pointing at different directories."""
    def links(variant, extra):
        case = variant_case(base, variant)
        outside = os.path.join(case.dir, "outside")
        make_tree(outside, {"A/a1.txt": "a1", "A/sub/a2.txt": "a2", "B/b1.txt": "b1"},
                  SECONDARY_TIME)
        make_tree(case.primary, {"keep.txt": "keep"}, SECONDARY_TIME)
        make_tree(case.secondary, {"keep.txt": "keep"}, SECONDARY_TIME)
        links = {"P/plink": "A", "P/both": "A", "S/slink": "B", "S/both": "B"}
        for link, target in links.items():
            os.symlink(os.path.join(outside, target), os.path.join(case.dir, link))
        case.before()
        run = run_program(session, case.arguments(extra=extra))
        expect_clean(case, run)
        problems = []
        changed = diff(case.trees["P"], case.after["P"]) + diff(case.trees["S"], case.after["S"])
        if changed:
            problems.append("the trees changed: %s" % changed)
        if case.after["SC"]:
            problems.append("scrap holds %s" % sorted(case.after["SC"]))
        actions = log_actions(case)
        for link in links:
            if "ignore:" + win(os.path.join(case.dir, link)) not in actions:
                problems.append("no \"ignore:\" line for %s" % link)
        others = [a for a in actions if not a.startswith("ignore:")]
        if others:
            problems.append("actions taken: %s" % others)
        if problems:
            raise AssertionError(problems)
        return "pass: links and their targets untouched, each logged \"ignore:\""

    for variant, extra in (("directory links, default options", []),
                           ("directory links, -extra -newer", ["-extra", "-newer"])):
        outcomes.attempt(variant, lambda: links(variant, extra))


EARLIER_BLOCK = b"Twinfolds at 01 Jan 2020 00:00\r\nPrimary X\r\nSecondary Y\r\n\r\n\r\n" \
                b"copy:X\\q to Y\\q\r\n\r\n\r\n"


def case_log_inside(base, session, outcomes):
    """A log file that already holds a block lies inside a tree: it is appended to and
    neither copied to the other tree nor moved to scrap."""
    def log_inside(variant, where, extra):
        case = variant_case(base, variant)
        make_tree(case.primary, {"a.txt": "new a", "sub/b.txt": "b"}, PRIMARY_TIME)
        make_tree(case.secondary, {"a.txt": "old a", "sub/b.txt": "b", "x.txt": "x"},
                  SECONDARY_TIME)
        case.log = os.path.join(case.dir, where)
        write(case.log, EARLIER_BLOCK, SECONDARY_TIME)
        case.before()
        run = run_program(session, case.arguments(extra=extra))
        expect_clean(case, run)
        rel = where[2:]
        problems = ["the log was copied or moved to %s/%s" % (side, rel)
                    for side in ("P", "S", "SC")
                    if "%s/%s" % (side, rel) != where and rel in case.after[side]]
        if not os.path.exists(case.log):
            problems.append("the log is not at its place")
        if problems:
            raise AssertionError(problems)
        return "pass: the log stays where it is, appended"

    for variant, where, extra in (("log inside the primary", "P/log.txt", []),
                                  ("log inside the secondary, -extra", "S/sub/log.txt",
                                   ["-extra"])):
        outcomes.attempt(variant, lambda: log_inside(variant, where, extra))


def case_nested(base, session, outcomes):
    """Roots inside one another are refused before anything in the trees changes; the log's
    block says why."""
    def nested(variant, primary, secondary, scrap):
        case = variant_case(base, variant)
        case.primary = os.path.join(case.dir, primary)
        case.secondary = os.path.join(case.dir, secondary)
        case.scrap = os.path.join(case.dir, scrap)
        make_tree(case.primary, {"a.txt": "new a", "d/b.txt": "b"}, PRIMARY_TIME)
        make_tree(case.secondary, {"a.txt": "old a", "x.txt": "extra"}, SECONDARY_TIME)
        case.before()
        return expect_refused(case, run_program(session, case.arguments()))

    for variant, primary, secondary, scrap in (
            ("scrap inside the secondary", "P", "S", "S/scrap"),
            ("scrap inside the primary", "P", "S", "P/scrap"),
            ("secondary inside the primary", "P", "P/S", "SC"),
            ("primary inside the secondary", "S/P", "S", "SC")):
        outcomes.attempt(variant, lambda: nested(variant, primary, secondary, scrap))


def case_long_path(base, session, outcomes):
    """A directory only on the primary whose copy passes the 259-character limit."""
    def long_path():
        case = Case(base, "long-path")
        deep = "/".join(["directory-name-%02d" % i for i in range(14)])
        make_tree(case.primary, {"a.txt": "new a", deep + "/f.txt": "deep"}, PRIMARY_TIME)
        make_tree(case.secondary, {"a.txt": "old a"}, SECONDARY_TIME)
        case.before()
        return expect_error(case, run_program(session, case.arguments()))

    outcomes.attempt("path of 260+ characters", long_path)


def as_listed(text):
    """A name as the program shows it: the bytes of a Unix name that are not UTF-8 (held here
    as surrogate escapes) read U+FFFD, every other character as it is."""
    return "".join("\ufffd" if "\udc80" <= c <= "\udcff" else c for c in text)


def case_unusable_names(base, session, outcomes):
    """Names the program cannot use exactly, made on the Unix side beside ordinary names:
    names that differ only in case (a case-sensitive directory), names whose bytes are not
    UTF-8 (beside names of other scripts, which are mirrored), and names with a character
    Windows forbids. Each such entry and its namesake on the
    other side are left alone with a "leave:" line, everything else is synchronised, and the
    exit code says the mirror is incomplete. A second run finds nothing more to do."""
    variants = [
        ("case twins on the secondary",
         {"report.txt": "the primary's newer work", "a.txt": "a", "d/x.txt": "x"},
         {"report.txt": "old report", "Report.txt": "old Report", "d/old.txt": "old",
          "a.txt": "old a"},
         ["S/report.txt", "S/Report.txt"]),
        ("case twins on the primary",
         {"d/Notes.txt": "N", "d/notes.txt": "n", "d/plain.txt": "p", "new/Twin.txt": "T",
          "new/twin.txt": "t", "new/ok.txt": "ok"},
         {"d/notes.txt": "old notes", "z.txt": "extra"},
         ["P/d/Notes.txt", "P/d/notes.txt", "P/new/Twin.txt", "P/new/twin.txt"]),
        # Names of every script are mirrored; bytes that are not UTF-8 name no one object.
        ("names not in UTF-8",
         {"n\udcff.txt": "bad", "ab.txt": "new ab", "sub/\udcfemega/x.txt": "deep",
          "sub/plain.txt": "plain", "caf\u00e9.txt": "in 1252", "\u65e5\u672c.txt": "jp",
          "sub/\u03a9mega/y.txt": "greek"},
         {"ab.txt": "old ab", "z\udcfd.txt": "zh", "\u4e2d\u6587.txt": "zh extra"},
         ["P/n\udcff.txt", "S/z\udcfd.txt", "P/sub/\udcfemega"]),
        ("names with forbidden characters",
         {"keep.txt": "keep", "new.txt": "new", "d/a:b.txt": "colon", "src/aux.c": "aux",
          "src/main.c": "main"},
         {"keep.txt": "old keep", "x:keep.txt": "other", "trailing.": "dot", "con": "con"},
         ["S/x:keep.txt", "S/trailing.", "P/d/a:b.txt", "P/src/aux.c", "S/con"]),
    ]
    # Without scrap an extra directory is deleted, all but the names it cannot use.
    deleted = ("names in a directory deleted without scrap",
               {"keep.txt": "keep"},
               {"old/plain.txt": "p", "old/\udcff.txt": "bad", "old/\u65e5\u672c.txt": "jp",
                "old/a:b.txt": "colon", "old/deep/x.txt": "x"},
               ["S/old/\udcff.txt", "S/old/a:b.txt"])

    def unusable(variant, primary, secondary, marked, extra, scrap=True, exempt=(), repeated=()):
        case = variant_case(base, variant + (" extra" if extra else ""))
        make_tree(case.primary, primary, PRIMARY_TIME)
        make_tree(case.secondary, secondary, SECONDARY_TIME)
        case.before()
        run = run_program(session, case.arguments(scrap=scrap, extra=extra))
        problems = case.check(scrap=scrap, exempt=exempt)
        if run.exit_code != EXIT_INCOMPLETE:
            problems.append("exit code %s, expected %d" % (run.exit_code, EXIT_INCOMPLETE))
        if not any("Mirror incomplete" in b for b in run.boxes):
            problems.append("the result does not say the mirror is incomplete: %r" % run.boxes)

        def protected(rel):
            return any(rel.lower() == m[2:].lower() or rel.lower().startswith(m[2:].lower() + "/")
                       for m in marked)

        for side in ("P", "S"):
            for rel in set(case.trees[side]) | set(case.after[side]):
                if protected(rel) and case.trees[side].get(rel) != case.after[side].get(rel):
                    problems.append("%s/%s changed: %s -> %s" % (
                        side, rel, describe(case.trees[side].get(rel)),
                        describe(case.after[side].get(rel))))
        for rel, record in case.trees["P"].items():
            if record[0] == "file" and not protected(rel) and \
                    case.after["S"].get(rel, (None, None))[1] != record[1]:
                problems.append("P/%s is not mirrored" % rel)
        if not extra and case.after["P"] != case.trees["P"]:
            problems.append("the primary changed: %s" % diff(case.trees["P"], case.after["P"]))
        actions = log_actions(case)
        for m in marked:
            line = "leave:" + win(os.path.join(case.dir, as_listed(m))) + " ("
            if not any(a.startswith(line) for a in actions):
                problems.append("no \"leave:\" line for %s" % m)
        # Nothing moves or copies the same names again.
        case.before()
        again = run_program(session, case.arguments(scrap=scrap, extra=extra))
        block = last_block(case) or []
        acted = [a for a in block if not a.startswith(("leave:", "error:", "ignore:") + repeated)]
        if acted:
            problems.append("the second run acted again: %s" % acted)
        if again.exit_code != EXIT_INCOMPLETE:
            problems.append("second run: exit code %s" % again.exit_code)
        if problems:
            raise AssertionError(problems)
        return "pass: left alone and named, the rest mirrored, exit code 2"

    for variant, primary, secondary, marked in variants:
        for extra in ([], ["-extra", "-newer"]):
            outcomes.attempt(variant + (", -extra -newer" if extra else ""),
                             lambda: unusable(variant, primary, secondary, marked, extra))
    outcomes.attempt(deleted[0], lambda: unusable(
        *deleted, [], scrap=False, exempt=("S/old/plain.txt", "S/old/\u65e5\u672c.txt", "S/old/deep/x.txt"),
        # The directory that keeps them is extra again, and again left.
        repeated=("remove:",)))


def case_no_display(base, session, outcomes):
    """Unattended runs where no message box can appear (no display, as from a scheduler):
    the exit code tells the outcome, and the error, which the box cannot show, is on the
    standard error stream; a failed pair's log block ends with it."""
    def unattended(variant, prepare, extra, code, want):
        case = variant_case(base, variant)
        prepare(case)
        case.before()
        cmd, env = session.command(["wine", PROGRAM, "-quit"] + case.arguments() + extra)
        if env is None:
            cmd = [c for c in cmd if not c.startswith("DISPLAY=")]
        else:
            env = {k: v for k, v in env.items() if k != "DISPLAY"}
        done = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=RUN_TIMEOUT)
        stderr = done.stderr.decode("cp1252", "replace")
        lines = [l for l in stderr.splitlines() if l.startswith("Twinfolds: ")]
        problems = case.check()
        if done.returncode != code:
            problems.append("exit code %d, expected %d" % (done.returncode, code))
        if want and not any(want in l for l in lines):
            problems.append("standard error holds no line with %r: %r" % (want, stderr[-500:]))
        if not want and lines:
            problems.append("standard error holds %r" % lines)
        block = last_block(case)
        if code == EXIT_ERROR and block is not None and \
                (not block or not block[-1].startswith("error:") or want not in block[-1]):
            problems.append("the log's block does not end with the error: %r" % block)
        if problems:
            raise AssertionError(problems)
        return "pass: exit code %d%s" % (code, ", " + lines[0] if lines else "")

    def ordinary(case):
        make_tree(case.primary, {"a.txt": "a"}, PRIMARY_TIME)
        make_tree(case.secondary, {}, SECONDARY_TIME)

    def missing_primary(case):
        make_tree(case.secondary, {"s.txt": "s"}, SECONDARY_TIME)

    def twins(case):
        make_tree(case.primary, {"a.txt": "a", "A.txt": "A", "b.txt": "b"}, PRIMARY_TIME)
        make_tree(case.secondary, {}, SECONDARY_TIME)

    for variant, prepare, extra, code, want in (
            ("no display, complete", ordinary, [], EXIT_COMPLETE, None),
            ("no display, missing primary", missing_primary, [], EXIT_ERROR, "does not exist"),
            ("no display, incomplete", twins, [], EXIT_INCOMPLETE, "Mirror incomplete"),
            ("no display, bad command line", ordinary, ["-newr"], EXIT_BAD_COMMAND,
             "Bad command line argument")):
        outcomes.attempt(variant, lambda: unattended(variant, prepare, extra, code, want))


def case_special_objects(base, session, outcomes):
    """FIFOs and sockets, made on the Unix side, which Wine lists as empty files that cannot be
    read: each is left alone where it is, on either side or both, with a "leave:" line and no
    line of an action that was not taken, and the exit code says the mirror is incomplete.
    Every one is still there afterwards, or in scrap when a directory holding it went there."""
    def make_special(root, rel, kind):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if kind == "fifo":
            os.mkfifo(path)
        else:
            with socket.socket(socket.AF_UNIX) as s:
                s.bind(path)

    # (variant, primary files, secondary files, primary specials, secondary specials,
    #  extra options, scrap, the specials that get a "leave:" line)
    variants = [
        ("primary only", {"a.txt": "a", "d/x.txt": "x"}, {},
         {"pipe": "fifo", "d/sock": "socket", "new/p2": "fifo"}, {}, [], True,
         ["P/pipe", "P/d/sock", "P/new/p2"]),
        ("secondary only", {"a.txt": "a"}, {"old/x.txt": "x", "keep/k.txt": "k"},
         {}, {"pipe": "fifo", "old/p2": "fifo", "sock": "socket"}, [], True,
         ["S/pipe", "S/sock"]),
        ("secondary only without scrap", {"a.txt": "a"}, {"old/x.txt": "x"},
         {}, {"pipe": "fifo", "old/p2": "fifo"}, [], False, ["S/pipe", "S/old/p2"]),
        ("secondary only -extra", {"a.txt": "a"}, {"b.txt": "b"},
         {}, {"pipe": "fifo", "in/p2": "fifo"}, ["-extra", "-newer"], True,
         ["S/pipe", "S/in/p2"]),
        ("both sides", {"file-p": "primary file", "d/f.txt": "f"}, {"file-s": "secondary file"},
         {"pipe": "fifo", "file-s": "fifo", "d/sock": "socket"},
         {"pipe": "fifo", "file-p": "fifo", "d/sock": "fifo"}, [], True,
         ["P/pipe", "P/file-s", "P/d/sock", "S/pipe", "S/file-p", "S/d/sock"]),
    ]

    def special(variant, primary, secondary, primary_special, secondary_special, extra, scrap,
                marked):
        case = variant_case(base, variant)
        make_tree(case.primary, primary, PRIMARY_TIME)
        make_tree(case.secondary, secondary, SECONDARY_TIME)
        for root, objects in ((case.primary, primary_special), (case.secondary, secondary_special)):
            for rel, kind in objects.items():
                make_special(root, rel, kind)
        case.before()
        run = run_program(session, case.arguments(scrap=scrap, extra=extra))
        # Without scrap the files only on the secondary are deleted.
        exempt = () if scrap else tuple("S/" + rel for rel in secondary if rel not in primary)
        problems = case.check(scrap=scrap, exempt=exempt)
        if run.exit_code != EXIT_INCOMPLETE:
            problems.append("exit code %s, expected %d" % (run.exit_code, EXIT_INCOMPLETE))
        for side, objects in (("P", primary_special), ("S", secondary_special)):
            for rel in objects:
                was = case.trees[side][rel]
                if case.after[side].get(rel) != was and \
                        not (scrap and case.after["SC"].get(rel) == was):
                    problems.append("%s/%s (%s) is neither where it was nor in scrap: %s"
                                    % (side, rel, describe(was), describe(case.after[side].get(rel))))
        if not extra and case.after["P"] != case.trees["P"]:
            problems.append("the primary changed: %s" % diff(case.trees["P"], case.after["P"]))
        for rel, record in case.trees["P"].items():
            if record[0] == "file" and case.after["S"].get(rel, (None, None))[1] != record[1] \
                    and rel not in secondary_special:
                problems.append("P/%s is not mirrored" % rel)
        actions = log_actions(case)
        for m in marked:
            line = "leave:%s (it is not a file or directory)" % win(os.path.join(case.dir, m))
            if line not in actions:
                problems.append("no %r line" % line)
        names = [win(os.path.join(case.dir, side, rel)) for side, objects in
                 (("P", primary_special), ("S", secondary_special)) for rel in objects]
        for action in actions:
            if not action.startswith("leave:") and \
                    any(re.search(re.escape(n) + r"( |$)", action) for n in names):
                problems.append("an action logged for a special object: %r" % action)
        if problems:
            raise AssertionError(problems)
        return "pass: left alone and named, the rest mirrored, exit code 2"

    for v in variants:
        outcomes.attempt("special objects, " + v[0], lambda: special(*v))


def case_far_future_times(base, session, outcomes):
    """A file dated 2300 (past mid-2248, where a centisecond count's 40 bits wrap) against a
    2020 copy, with -newer: the 2300 file is the newer one, on either side."""
    def touch(path, date):
        subprocess.run(["touch", "-d", date, path], check=True)

    def far_future(variant, late_side):
        case = variant_case(base, variant)
        make_tree(case.primary, {"a.txt": "primary text", "same.txt": "same"}, PRIMARY_TIME)
        make_tree(case.secondary, {"a.txt": "secondary text!", "same.txt": "same"},
                  PRIMARY_TIME)
        late, early = (case.primary, case.secondary) if late_side == "P" else \
            (case.secondary, case.primary)
        touch(os.path.join(late, "a.txt"), "2300-01-01 00:00 UTC")
        touch(os.path.join(early, "a.txt"), "2020-01-01 00:00 UTC")
        case.before()
        run = run_program(session, case.arguments(extra=["-newer"]))
        expect_clean(case, run)
        winner = case.trees[late_side]["a.txt"]
        for side in ("P", "S"):
            if case.after[side].get("a.txt", (None, None))[1] != winner[1]:
                raise AssertionError("%s/a.txt holds %s, expected the 2300 file"
                                     % (side, describe(case.after[side].get("a.txt"))))
        if late_side == "P" and case.after["P"] != case.trees["P"]:
            raise AssertionError("the primary changed: %s"
                                 % diff(case.trees["P"], case.after["P"]))
        mtime = os.stat(os.path.join(case.primary if late_side == "S" else case.secondary,
                                     "a.txt")).st_mtime
        if time.gmtime(mtime).tm_year != 2300:
            raise AssertionError("the copy is dated %s" % time.asctime(time.gmtime(mtime)))
        # The two are the same now: a second run does nothing.
        case.before()
        run_program(session, case.arguments(extra=["-newer"]))
        if last_block(case):
            raise AssertionError("the second run acted: %s" % last_block(case))
        return "pass: the 2300 file replaced the 2020 one"

    outcomes.attempt("2300 primary, 2020 secondary, -newer", lambda: far_future("2300 P", "P"))
    outcomes.attempt("2020 primary, 2300 secondary, -newer", lambda: far_future("2300 S", "S"))


def short_name(session, path):
    """The short (8.3) name Wine gives a Unix path's Windows name."""
    cmd, env = session.command(["wine", HELPER, "short", win(path)])
    done = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=RUN_TIMEOUT)
    lines = [l[7:] for l in done.stdout.decode("cp1252").splitlines() if l.startswith("short: ")]
    if not lines or lines[0] == win(path):
        raise Skip("Wine gives %s no short name" % win(path))
    return lines[0]


def free_drive(prefix):
    """A drive letter the prefix does not map, as the link that would map it."""
    for letter in "qponmlkjih":
        link = os.path.join(prefix, "dosdevices", letter + ":")
        if not os.path.lexists(link):
            return letter.upper(), link
    raise Skip("every drive letter from H to Q is mapped")


def case_root_aliases(base, session, outcomes):
    """Roots that name a directory of the run under another name (the "\\?\" form, the short
    name, a Unix symbolic link, a drive letter mapped in the prefix's dosdevices) are refused
    as the plain names are, before anything changes: a primary inside the secondary that a run
    without scrap directory would delete, a scrap directory that is the secondary and would lose
    what the run replaces, a secondary inside the primary that the run would copy into."""
    def other_name(form, case):
        """A Windows name of the case's directory other than its own, and the drive link that
        makes it, if one does."""
        if form == "\\\\?\\ form":
            return "\\\\?\\" + win(case.dir), None
        if form == "short name":
            return short_name(session, case.dir), None
        if form == "symbolic link":
            link = case.dir + "-link"
            os.symlink(case.dir, link)
            return win(link), None
        letter, link = free_drive(session.env["WINEPREFIX"])
        os.symlink(case.dir, link)
        return letter + ":", link

    def aliased(form, scenario):
        case = variant_case(base, "%s, %s" % (form, scenario))
        alias, drive_link = other_name(form, case)
        try:
            make_tree(case.primary, {"a.txt": "new a", "d/b.txt": "b"}, PRIMARY_TIME)
            make_tree(case.secondary, {"a.txt": "old a", "x.txt": "extra"}, SECONDARY_TIME)
            primary, secondary, scrap = win(case.primary), win(case.secondary), win(case.scrap)
            if scenario == "primary inside the secondary, ~scrap":
                case.primary = os.path.join(case.secondary, "P")
                make_tree(case.primary, {"a.txt": "new a", "d/b.txt": "b"}, PRIMARY_TIME)
                primary, scrap = alias + "\\S\\P", None
                want = "Primary directory %s lies inside secondary directory %s" % (
                    primary, secondary)
            elif scenario == "scrap as the secondary":
                scrap = alias + "\\S"
                want = "Scrap directory %s and secondary directory %s are the same directory" % (
                    scrap, secondary)
            else:
                secondary = alias + "\\P\\S2"
                want = "Secondary directory %s lies inside primary directory %s" % (
                    secondary, primary)
            args = ["-primary", primary, "-secondary", secondary, "-log", win(case.log)]
            args += ["-scrap", scrap] if scrap else ["~scrap"]
            case.before()
            return expect_refused(case, run_program(session, args), want)
        finally:
            if drive_link:
                os.unlink(drive_link)

    for form in ("\\\\?\\ form", "short name", "symbolic link", "mapped drive"):
        for scenario in ("primary inside the secondary, ~scrap", "scrap as the secondary",
                         "secondary inside the primary"):
            outcomes.attempt("%s: %s" % (form, scenario),
                             lambda: aliased(form, scenario))


def case_pairs_overlap(base, session, outcomes):
    """A root of one pair that is a root of another pair: the scrap directory of the second
    pair as the primary of the first, which would receive the second pair's old files, and
    one scrap directory shared by both pairs, whose saved objects would overwrite each other.
    Refused before any pair runs."""
    def overlap(variant, scraps, want):
        case = variant_case(base, variant)
        for name, contents, mtime in (("A1", {"a.txt": "new a1"}, PRIMARY_TIME),
                                      ("A2", {"a.txt": "new a2"}, PRIMARY_TIME),
                                      ("S1", {"a.txt": "old s1", "x.txt": "x1"}, SECONDARY_TIME),
                                      ("S2", {"a.txt": "old s2", "x.txt": "x2"}, SECONDARY_TIME)):
            make_tree(os.path.join(case.dir, name), contents, mtime)
        at = lambda name: win(os.path.join(case.dir, name))
        args = ["-primary", at("A1") + "|" + at("A2"), "-secondary", at("S1") + "|" + at("S2"),
                "-scrap", "|".join(at(name) for name in scraps), "-log", win(case.log)]
        case.before()
        return expect_refused(case, run_program(session, args), want % {
            name: at(name) for name in ("A1", "X")})

    for variant, scraps, want in (
            ("scrap of pair 2 is the primary of pair 1", ("X", "A1"),
             "Scrap directory %(A1)s of pair 2 and primary directory %(A1)s of pair 1 are the "
             "same directory"),
            ("two pairs share a scrap directory", ("X", "X"),
             "Scrap directory %(X)s of pair 2 and scrap directory %(X)s of pair 1 are the same "
             "directory")):
        outcomes.attempt(variant, lambda: overlap(variant, scraps, want))


def case_scrap_in_the_way(base, session, outcomes):
    """The scrap directory holds, at a scrap path or on the way to one, a link to outside the
    trees (made there on the Unix side, or carried there inside a directory that an earlier
    run moved to scrap whole) or an object of the other kind. The run ends with an error that
    names that object in the scrap, nothing is moved, copied or written through the link, the
    scrap keeps what it held, and the object to be replaced stays where it was."""
    def in_the_way(case, blocker, found, wanted):
        case.before()
        run = run_program(session, case.arguments())
        want = "The scrap directory holds a %s %s where a %s must go: move it away." % (
            found, win(os.path.join(case.scrap, blocker)), wanted)
        outcome = expect_error(case, run, (want,))
        changed = diff(case.scrap_before, case.after["SC"])
        if changed:
            raise AssertionError("the scrap changed: %s" % changed)
        return outcome

    def replace_at(variant, rel, scrap_objects):
        """rel is replaced (the primary's is newer); scrap_objects: relative path -> a link
        target under outside/ ("->sub"), None for a directory, or a file's text."""
        case = variant_case(base, variant)
        make_tree(case.primary, {rel: "new primary text"}, PRIMARY_TIME)
        make_tree(case.secondary, {rel: "old secondary text"}, SECONDARY_TIME)
        os.makedirs(case.scrap)
        for path, what in scrap_objects.items():
            full = os.path.join(case.scrap, path)
            if isinstance(what, str) and what.startswith("->"):
                os.symlink(os.path.join(case.dir, "outside", what[2:]), full)
            elif what is None:
                os.makedirs(full)
            else:
                write(full, what, SECONDARY_TIME)
        return case

    def directory_link(variant):
        case = replace_at(variant, "docs/deep.txt", {"docs": "->sub"})
        return in_the_way(case, "docs", "link", "directory")

    def file_link(variant):
        case = replace_at(variant, "a.txt", {"a.txt": "->sentinel.txt"})
        return in_the_way(case, "a.txt", "link", "file")

    def file_in_the_way(variant):
        case = replace_at(variant, "docs/a.txt", {"docs": "put aside earlier"})
        return in_the_way(case, "docs", "file", "directory")

    def directory_in_the_way(variant):
        case = replace_at(variant, "a.txt", {"a.txt": None, "a.txt/kept.txt": "kept"})
        return in_the_way(case, "a.txt", "directory", "file")

    def link_carried_in(variant):
        # The first run moves the directory only on the secondary to scrap whole, with the
        # link inside it; the second replaces a file at a scrap path through that link.
        case = variant_case(base, variant)
        make_tree(case.primary, {"keep.txt": "keep"}, SECONDARY_TIME)
        make_tree(case.secondary, {"keep.txt": "keep", "extra/x.txt": "x"}, SECONDARY_TIME)
        os.symlink(os.path.join(case.dir, "outside", "sub"),
                   os.path.join(case.secondary, "extra", "inner"))
        case.before()
        expect_clean(case, run_program(session, case.arguments()))
        if case.after["SC"].get("extra/inner", ("",))[0] != "link":
            raise AssertionError("the first run left no link in scrap: %s" % case.after["SC"])
        make_tree(case.primary, {"extra/inner/deep.txt": "new primary text"}, PRIMARY_TIME)
        make_tree(case.secondary, {"extra/inner/deep.txt": "mine"}, SECONDARY_TIME)
        return in_the_way(case, "extra/inner", "link", "directory")

    for variant, function in (
            ("scrap: link to a directory on the way", directory_link),
            ("scrap: link to a file at the scrap path", file_link),
            ("scrap: link carried in by an earlier run", link_carried_in),
            ("scrap: a file where a directory must go", file_in_the_way),
            ("scrap: a directory where a file must go", directory_in_the_way)):
        outcomes.attempt(variant, lambda: function(variant))


def case_interrupted_copy_back(base, session, outcomes):
    """A copy back (-newer) of a file that is newer on the secondary is stopped while its new
    copy is being written: the Wine process is killed from the Linux side as soon as the
    copy's temporary appears in the primary, or the primary (a 1 MiB tmpfs) runs out of
    room. The next run with the same settings must complete the mirror, and the primary's
    old version must survive, at its place or in scrap."""
    old = os.urandom(16 << 10)

    def tree_of(case, new):
        make_tree(case.primary, {"a.txt": old, "same.txt": "same"}, SECONDARY_TIME)
        make_tree(case.secondary, {"a.txt": new}, PRIMARY_TIME)
        write(os.path.join(case.secondary, "same.txt"), "same", SECONDARY_TIME)

    def next_run(case, new, stopped):
        log_before = read_bytes(case.log)
        run = run_program(session, case.arguments(extra=["-newer"]))
        after = {side: snapshot(root) for side, root in
                 (("P", case.primary), ("S", case.secondary), ("SC", case.scrap))}
        problems = log_problems(case.log, log_before)
        if run.boxes:
            problems.append("error shown: %s" % " / ".join(run.boxes))
        if run.exit_code != EXIT_COMPLETE:
            problems.append("exit code %s, expected %d" % (run.exit_code, EXIT_COMPLETE))
        digest = hashlib.sha256(old).hexdigest()
        if not any(after[side].get("a.txt", (None, None))[1] == digest for side in ("P", "SC")):
            problems.append("the primary's old a.txt is lost: P/a.txt holds %s, SC/a.txt %s"
                            % (describe(after["P"].get("a.txt")), describe(after["SC"].get("a.txt"))))
        if after["S"].get("a.txt", (None, None))[1] != hashlib.sha256(new).hexdigest():
            problems.append("the secondary's a.txt changed: %s" % describe(after["S"].get("a.txt")))
        if after["P"] != after["S"]:
            problems.append("the primary does not match the secondary: "
                            + ", ".join(diff(after["S"], after["P"])))
        left = sorted(set(after["P"]) - {"a.txt", "same.txt"})
        if left:
            problems.append("left over in the primary: %s" % ", ".join(left))
        if problems:
            raise AssertionError(problems)
        return "pass: %s; the next run completed and kept the old version" % stopped

    def killed():
        case = Case(base, "copy-back-killed")
        new = os.urandom(64 << 20)  # long enough to be caught part-way
        tree_of(case, new)
        proc = session.start(helper_argv(session, PROGRAM, HELPER, case.arguments(extra=["-newer"])))
        stopped = []
        deadline = time.time() + RUN_TIMEOUT
        try:
            while not stopped and proc.poll() is None and time.time() < deadline:
                if set(os.listdir(case.primary)) - {"a.txt", "same.txt"}:
                    pid = program_pid(case.primary)
                    os.kill(pid, signal.SIGKILL)
                    stopped = [pid]
                else:
                    time.sleep(0.0005)
        finally:
            proc.communicate(timeout=RUN_TIMEOUT)
        if not stopped:
            raise AssertionError(["the copy's temporary never appeared in the primary: the run "
                                  "was not stopped part-way"])
        return next_run(case, new, "killed while the copy was written")

    def full():
        case = Case(base, "copy-back-full-disk")
        os.makedirs(case.primary)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs",
                                  case.primary], capture_output=True)
        if mounted.returncode != 0:
            raise Skip("cannot mount a small tmpfs here: %s"
                       % mounted.stderr.decode(errors="replace").strip())
        try:
            new = os.urandom(3 << 20)
            tree_of(case, new)
            case.before()
            outcome = expect_error(case, run_program(session, case.arguments(extra=["-newer"])))
            subprocess.run(["mount", "-o", "remount,size=16m", case.primary], check=True)
            return next_run(case, new, outcome[len("pass: "):])
        finally:
            if subprocess.run(["umount", case.primary], capture_output=True).returncode:
                subprocess.run(["umount", "-l", case.primary], capture_output=True)

    outcomes.attempt("copy back killed part-way, next run", killed)
    outcomes.attempt("copy back on a full disk, next run", full)


def program_pid(primary):
    """The Linux process of the program running on this primary. Under Wine the server, not
    the program, opens each file, so the gate's opener is not the one to kill."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if argv[0].endswith("Twinfolds.exe") and win(primary) in argv:
            return int(pid)
    raise AssertionError(["no process of the program runs on %s" % primary])


def case_killed_run(base, session, outcomes):
    """A Synchronise of 300 files (the first 100 to replace, each put aside in scrap first)
    is killed from the Unix side at the first open of f200.txt (the look at it before its
    copy). The log then names every action the run took: each move whose object is in scrap
    and each copy whose destination holds the primary's file has its line. The next run
    completes the mirror."""
    def killed():
        case = Case(base, "killed-run")
        names = ["f%03d.txt" % i for i in range(300)]
        make_tree(case.primary, {n: "primary's %s" % n for n in names}, PRIMARY_TIME)
        make_tree(case.secondary, {n: "old %s" % n for n in names[:100]}, SECONDARY_TIME)
        case.before()
        held = os.path.join(case.primary, "f200.txt")
        gate = FanotifyGate(held, lambda: os.kill(program_pid(case.primary), signal.SIGKILL))
        try:
            proc = session.start(helper_argv(session, PROGRAM, HELPER, case.arguments()))
            proc.communicate(timeout=RUN_TIMEOUT)
        finally:
            gate.close()
        if not gate.fired:
            raise AssertionError(["the run never opened f200.txt"])
        problems = case.check(log=False)
        text = (read_bytes(case.log) or b"").decode("cp1252")
        if not text.endswith("\r\n"):
            problems.append("the log does not end with a whole line: %r" % text[-200:])
        lines = text.split("\r\n")
        taken = ["move:%s to %s" % (win(os.path.join(case.secondary, rel)),
                                    win(os.path.join(case.scrap, rel)))
                 for rel in case.after["SC"]]
        taken += ["copy:%s to %s" % (win(os.path.join(case.primary, rel)),
                                     win(os.path.join(case.secondary, rel)))
                  for rel, record in case.after["S"].items()
                  if record == case.trees["P"].get(rel)]
        if len(taken) < 250:
            problems.append("only %d actions were taken before the kill" % len(taken))
        unnamed = [line for line in taken if line not in lines]
        if unnamed:
            problems.append("%d actions taken are not in the log, the first: %s"
                            % (len(unnamed), unnamed[0]))
        if problems:
            raise AssertionError(problems)

        case.before()
        run = run_program(session, case.arguments())
        expect_clean(case, run)
        left = diff(snapshot(case.primary), case.after["S"])
        if left or case.leftovers:
            raise AssertionError(["the next run left the mirror incomplete: %s"
                                  % (left + case.leftovers)])
        return "pass: the log names the %d actions taken; the next run completed" % len(taken)

    outcomes.attempt("killed part-way", killed)


def case_log_full_disk(base, session, outcomes):
    """The log file lies on a tmpfs that has no room left: the first line of the log cannot
    be written, the error names the log file, and the run does nothing the log cannot name."""
    case = Case(base, "log-full-disk")
    logs = os.path.join(case.dir, "logs")
    os.makedirs(logs)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", logs],
                             capture_output=True)
    if mounted.returncode != 0:
        outcomes.skip("log on a full disk", "cannot mount a small tmpfs here: %s"
                      % mounted.stderr.decode(errors="replace").strip())
        return

    def log_full():
        fd = os.open(os.path.join(logs, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while True:
                os.write(fd, bytes(4096))
        except OSError:
            pass
        finally:
            os.close(fd)
        case.log = os.path.join(logs, "log.txt")
        make_tree(case.primary, {"a.txt": "a", "d/b.txt": "b"}, PRIMARY_TIME)
        make_tree(case.secondary, {}, SECONDARY_TIME)
        case.before()
        run = run_program(session, case.arguments())
        outcome = expect_error(case, run,
                               want=("The log file %s cannot be written: " % win(case.log),))
        if case.after["S"] or case.after["SC"]:
            raise AssertionError(["the run acted without a log line: the secondary holds %s"
                                  % sorted(case.after["S"])])
        return outcome

    try:
        outcomes.attempt("log on a full disk", log_full)
    finally:
        if subprocess.run(["umount", logs], capture_output=True).returncode:
            subprocess.run(["umount", "-l", logs], capture_output=True)


def case_read_only_log(base, session, outcomes):
    """A log file the user may not write, run as a user for whom the read-only bit holds: the
    run stops before it changes anything, and the error names the log file and gives the
    system's reason after a colon."""
    try:
        user_session, user = nobody_session(base)
    except Skip as skip:
        outcomes.skip("read-only log", skip)
        return
    session = user_session or session

    def read_only_log(variant):
        case = variant_case(base, variant)
        program = os.path.join(case.dir, "Twinfolds.exe")
        helper = os.path.join(case.dir, "faults_helper.exe")
        shutil.copy(PROGRAM, program)
        shutil.copy(HELPER, helper)
        make_tree(case.primary, {"a.txt": "a"}, PRIMARY_TIME)
        make_tree(case.secondary, {}, SECONDARY_TIME)
        write(case.log, "an old block\r\n", SECONDARY_TIME)
        if user:
            give_to(user, case.dir)
        os.chmod(case.log, 0o444)
        case.before()
        run = run_program(session, case.arguments(), program=program, helper=helper)
        want = "The log file %s cannot be written: " % win(case.log)
        problems = []
        if len(run.boxes) != 1 or not run.boxes[0].startswith(want) \
                or len(run.boxes[0]) == len(want):
            problems.append("error shown %r, expected one starting %r and a reason"
                            % (run.boxes, want))
        if run.exit_code != EXIT_ERROR:
            problems.append("exit code %s, expected %d" % (run.exit_code, EXIT_ERROR))
        problems += diff(case.whole, case.everything())
        if read_bytes(case.log) != case.log_before:
            problems.append("the read-only log was changed")
        if problems:
            raise AssertionError(problems)
        return "pass: error shown: " + run.boxes[0]

    try:
        outcomes.attempt("read-only log", lambda: read_only_log("read-only log"))
    finally:
        if user:
            session.call(["wineserver", "-w"])


CASES = [case_locked, case_read_only, case_full_disk, case_vanishing_source, case_links,
         case_log_inside, case_nested, case_long_path, case_unusable_names, case_no_display,
         case_special_objects, case_far_future_times, case_root_aliases, case_pairs_overlap,
         case_scrap_in_the_way, case_interrupted_copy_back, case_killed_run, case_log_full_disk,
         case_read_only_log]


# Cases that run as the user "nobody" share that user's prefix, so they take turns.
AS_NOBODY = [case_read_only, case_read_only_log]


def worker_session(index):
    """The Wine session of one worker: a prefix of its own in the build tree (kept, since
    making one takes a while), so that the settings its runs store steer no other worker's."""
    prefix = os.path.join(BUILD, "faults-prefix-%d" % index)
    session = Session(prefix)
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        done = session.call(["wineboot", "-i"], timeout=240)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            raise RuntimeError("cannot make the Wine prefix %s: %s"
                               % (prefix, done.stderr.decode(errors="replace")[-500:]))
        unmanaged_windows(session)
    return session


def run_cases(base, jobs, workers):
    """Runs the jobs (lists of cases run in turn) on the workers, each with a session of its
    own; returns the outcomes of each job in the order of jobs (None for a job never run),
    then those of any worker that failed."""
    results = [None] * len(jobs)
    pending = list(range(len(jobs)))
    taking = threading.Lock()

    def work(index):
        session = None
        try:
            session = worker_session(index)
            while True:
                with taking:
                    if not pending:
                        return
                    job = pending.pop(0)
                outcomes = Outcomes()
                results[job] = outcomes
                for case in jobs[job]:
                    case(base, session, outcomes)
        except Exception as error:
            failed = Outcomes()
            failed.record("worker %d" % index, "FAIL: %s: %s" % (type(error).__name__, error),
                          time.time())
            results.append(failed)
        finally:
            if session:
                session.call(["wineserver", "-k"])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(workers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def main():
    if not (BUILD and os.path.exists(PROGRAM) and os.path.exists(HELPER)):
        print(__doc__)
        return 2
    base = tempfile.mkdtemp(prefix="tf-faults-")
    os.chmod(base, 0o755)
    workers = int(os.environ.get("TF_FAULT_JOBS", "0")) or \
        max(1, min(4, (os.cpu_count() or 1) // 2))
    jobs = [[case for case in CASES if case in AS_NOBODY]] + \
        [[case] for case in CASES if case not in AS_NOBODY]
    started = time.time()
    try:
        results = run_cases(base, jobs, workers)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    table = [row for outcomes in results if outcomes for row in outcomes.table]
    width = max(len(what) for what, _ in table)
    print("\n%-*s  outcome" % (width, "case"))
    for what, outcome in table:
        print("%-*s  %s" % (width, what, outcome))
    count = {word: sum(o.startswith(word) for _, o in table) for word in ("pass", "FAIL", "skip")}
    print("\nfaults: %d passed, %d failed, %d skipped (%.0f s, %d workers)"
          % (count["pass"], count["FAIL"], count["skip"], time.time() - started, workers))
    missing = [case.__name__ for job, outcomes in zip(jobs, results) if outcomes is None
               for case in job]
    if missing:
        print("faults: never run: %s" % ", ".join(missing))
    return 1 if count["FAIL"] or missing else 0


if __name__ == "__main__":
    sys.exit(main())
