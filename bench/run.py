#!/usr/bin/env python3
"""Times Twinfolds side by side with the platform's floor and with native peers.

For each tree and kind of run it takes a warm-up run (whose result is checked) and then the
timed runs of each tool, interleaved, and prints one table: the medians with their spread
(fastest and slowest run), the ratios of the medians of Twinfolds to the floor and to each
peer, the peak memory of the Twinfolds process and its workers together and what the row cost
in time. The slowest rows are timed fewer times; a row timed once has no warm-up run: its
trees are read natively first, and its one run is checked. Before every run that writes (a full copy, a 1% change) the page
cache is written back to disk, outside the timed part, so that one run's write-back does not
land in the next. Started by bench/run.sh, which sets up and builds first.

    run.py [--quick] [--runs N] [--only S,F,L,K]
"""
import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gentrees  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("TF_BUILD") or os.path.join(TOP, "build"))
TWINFOLDS = os.path.join(BUILD, "app", "Twinfolds.exe")
PROBE = os.path.join(BUILD, "bench", "probe.exe")
ENGINE_COMPARE = os.path.join(BUILD, "bench", "engine_compare.exe")
WINDOW_SYNC = os.path.join(BUILD, "bench", "window_sync.exe")
WINDOW_SYNC_PLAIN = os.path.join(BUILD, "bench", "window_sync_plain.exe")

# The kinds of run made on each tree, each with the most timed runs it gets: the rows whose
# runs take longest are timed fewer times, so that the whole benchmark stays within twenty
# minutes. Under Wine, creating files in one directory costs time in proportion to the files
# already there, so F is not copied into an empty secondary.
PLAN = {"S": [("noop", 3), ("change", 3), ("full", 1), ("compare", 1)],
        "F": [("noop", 5), ("compare", 1)],
        "L": [("noop", 5), ("change", 5), ("full", 5), ("compare", 5)],
        "K": [("noop", 5)]}
# Tools a row leaves out: on S, xcopy alone takes as long as all the other tools of its row
# together (28-38 s for the update, 58-97 s for the full copy, on a loaded machine); it is timed
# on L.
LEFT_OUT = {("S", "change"): ("xcopy /D (Wine)",), ("S", "full"): ("xcopy (Wine)",)}
TITLES = {"noop": "no-op Synchronise", "change": "1% Synchronise",
          "full": "full copy", "compare": "Compare (engine)"}
TREE_TITLES = {"K": "K (1,000 files)"}
WRITING = ("change", "full")
# The runs of the window driver, which time themselves inside one started program whose
# display is up, each with its log on: the Synchronise through the progress window, the same
# through the plain build (the log written at the end, no counts) and the same without the
# window.
WINDOW_TOOLS = ("window", "plain", "no window")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


# How many processes walk the trees of the program's runs ("0": as many as the program
# chooses by the processors; "1": the single walk); --workers sets it. The window driver walks
# with workers that are processes of the program too.
WORKERS = "0"


def walk_arguments():
    return ["-workers", WORKERS, windows_path(TWINFOLDS)]


class Wine:
    """The benchmark's own prefix, with one wineserver kept up for the whole run."""

    def __init__(self):
        self.env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "bench-wineprefix"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        # The runs open no window; without a display an error box fails at once instead of
        # waiting for a click that never comes.
        self.env.pop("DISPLAY", None)
        # The warm-up run of Twinfolds traces its message boxes, the only place where a
        # -quit run shows an error (its exit code is always 0).
        self.warm_up_env = dict(self.env, WINEDEBUG="-all,+relay")
        # The Synchronise through the progress window needs a display: a virtual one.
        self.window_env = dict(self.env)
        self.xvfb = None

    def call(self, *argv):
        subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def start(self):
        if not os.path.exists(os.path.join(self.env["WINEPREFIX"], "system.reg")):
            print("bench: creating the Wine prefix", file=sys.stderr, flush=True)
            self.call("wineboot", "-i")
            self.call("wineserver", "-w")
        self.call("wineserver", "-p")
        self.call("wine", "reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/d",
                  "user32.MessageBoxA;user32.MessageBoxW", "/f")
        # Without a window manager Wine waits two seconds for one to withdraw every window that
        # is hidden; unmanaged windows are hidden at once, as under a window manager.
        self.call("wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d",
                  "N", "/f")
        # The prefix's services start with the first program: start them now, untimed.
        self.call("wine", "wineboot.exe")
        n = 120
        while os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            n += 1
        self.xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten",
                                      "tcp"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
            time.sleep(0.1)
        self.window_env["DISPLAY"] = f":{n}"
        # The first windows of a fresh prefix and display set Wine's display up (the very
        # first dialog was seen to fail there): untimed.
        for _ in range(3):
            with tempfile.TemporaryDirectory() as empty:
                subprocess.run(["wine", WINDOW_SYNC, windows_path(empty),
                                windows_path(empty + "/s")], env=self.window_env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def stop(self):
        self.call("wineserver", "-k")
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()


def session_resident(session, name):
    """The resident KiB of the processes of the session whose command line holds name: a
    program and the worker processes it started, which are in its session too."""
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) != session:
                continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if name.encode() not in f.read():
                    continue
            with open(f"/proc/{entry}/statm") as f:
                total += int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024
        except (OSError, IndexError, ValueError):
            continue
    return total


def measure(argv, env, timeout):
    """Runs argv once: (seconds, peak resident KiB, exit code, output).

    The peak is that of the program and every process of its own that it started, together:
    sampled every 20 ms, and never below what GNU time saw of the largest one.

    The time runs to the end of the process itself. The output goes to a file, not a pipe:
    a GUI program under Wine starts helper processes that inherit its output and may outlive
    it, and waiting for them to close a pipe would add their lifetime to the run."""
    with tempfile.NamedTemporaryFile("r") as rusage, tempfile.TemporaryFile("w+") as output:
        start = time.perf_counter()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rusage.name] + argv, env=env,
                                 stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        killed = []

        def kill():
            killed.append(True)
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        program = os.path.basename(argv[1] if argv[0] == "wine" else argv[0])
        together = [0]
        ended = threading.Event()

        def sample():
            while not ended.wait(0.02):
                together[0] = max(together[0], session_resident(child.pid, program))

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        # A blocking wait, so the end is seen at once (a wait with a time-out polls).
        watchdog = threading.Timer(timeout, kill)
        watchdog.start()
        child.wait()
        seconds = time.perf_counter() - start
        ended.set()
        sampler.join()
        watchdog.cancel()
        if killed:
            output.write(f"\n(killed after {timeout} s)")
        lines = rusage.read().split()
        output.seek(0)
        text = output.read()
    peak = max(int(lines[-1]) if lines and lines[-1].isdigit() else 0, together[0])
    return seconds, peak, child.returncode, text.strip()


def same_trees(a, b):
    """None when a and b hold the same names and contents, else what differs."""
    result = subprocess.run(["diff", "-rq", a, b], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace")
    return None if result.returncode == 0 else "\n".join(result.stdout.splitlines()[:5])


def copied_over(a, b):
    """None when b holds everything of a with the same contents (b may hold more: a copy that
    never deletes leaves what a has lost), else what is missing or differs."""
    result = subprocess.run(["diff", "-rq", a, b], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace")
    wrong = [line for line in result.stdout.splitlines() if not line.startswith("Only in " + b)]
    return "\n".join(wrong[:5]) or None


def catalogue(root):
    """Every object's path, length, modification time and change time: a write shows here."""
    entries = []
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            st = os.lstat(os.path.join(directory, name))
            entries.append((os.path.join(directory, name), st.st_size, st.st_mtime_ns, st.st_ctime_ns))
    return sorted(entries)


class Scenario:
    """One kind of run on one tree: its directories, its tools, and how to prepare and check."""

    def __init__(self, name, tree, kind, wine):
        self.tree, self.kind, self.wine = tree, kind, wine
        base = lambda part: os.path.join(tree, part)
        self.work = base("work")
        self.primary, self.secondary = {
            "noop": (base("primary"), base("secondary")),
            "change": (base("variant"), self.work),
            "full": (base("primary"), self.work),
            "compare": (base("primary"), base("secondary")),
        }[kind]
        p, s = self.primary, self.secondary
        wp, ws = windows_path(p), windows_path(s)
        self.window = []
        self.logs = []
        if kind == "compare":
            twinfolds = ["wine", ENGINE_COMPARE, wp, ws]
            floor = ["wine", PROBE, "compare", wp, ws]
            self.peers = [("diff -rq", ["diff", "-rq", p, s])]
        else:
            twinfolds = ["wine", TWINFOLDS, "-quit", "-primary", wp, "-secondary", ws,
                         "~scrap", "~log", "~extra", "~newer", "~overwrite", "-workers", WORKERS]
            floor = ["wine", PROBE, "sync", wp, ws]
            for tool, argv in (("window", [WINDOW_SYNC]), ("plain", [WINDOW_SYNC_PLAIN]),
                               ("no window", [WINDOW_SYNC, "-bare"])):
                log = os.path.join(tree, tool.replace(" ", "-") + ".log")
                self.logs.append(log)
                self.window.append((tool, ["wine"] + argv + walk_arguments() +
                                    ["-log", windows_path(log), wp, ws]))
            self.peers = [("rsync -a --delete", ["rsync", "-a", "--delete", p + "/", s + "/"])]
            if kind == "full":
                self.peers.append(("cp -a", ["cp", "-a", p, s]))
            # What a Windows user has on the same platform, under the same Wine: it copies
            # and never deletes.
            xcopy = ["wine", "xcopy", wp, ws, "/E", "/I", "/Y", "/K", "/H"]
            if kind == "full":
                self.peers.append(("xcopy (Wine)", xcopy))
            elif kind == "change":
                self.peers.append(("xcopy /D (Wine)", xcopy + ["/D"]))
        left_out = LEFT_OUT.get((name, kind), ())
        self.peers = [(tool, argv) for tool, argv in self.peers if tool not in left_out]
        self.tools = [("twinfolds", twinfolds), ("floor", floor)] + self.window + self.peers
        self.before = catalogue(s) if kind == "noop" else None

    def prepare(self):
        # Each run starts a new log: a log that grew with every run would time its growth.
        for log in self.logs:
            if os.path.exists(log):
                os.remove(log)
        if self.kind == "change":
            subprocess.run(["rsync", "-a", "--delete", os.path.join(self.tree, "secondary") + "/",
                            self.work + "/"], check=True)
        elif self.kind == "full":
            remove_tree(self.work)

    def warm(self):
        """Reads the trees that the runs read, natively, in place of a warm-up run: their
        entries, and the contents of the files too where the runs read them."""
        contents = self.kind in ("full", "compare")
        roots = [self.primary] + ([self.secondary] if self.kind != "full" else [])
        for root in roots:
            for directory, _, files in os.walk(root):
                for name in files:
                    path = os.path.join(directory, name)
                    if contents:
                        with open(path, "rb") as f:
                            while f.read(1 << 20):
                                pass
                    else:
                        os.lstat(path)

    def check(self, tool, code, output, whole=True):
        """None when the run did its job, else what went wrong; without whole, only what the
        run's exit code and output tell (a timed run after a checked one: a full disk, say)."""
        box = re.search(r'Call user32\.MessageBox[AW]\([^,]*,[^"]*"([^"]*)"', output)
        if box:
            return "error box: " + box.group(1).replace("\\r\\n", " ")
        if tool != "diff -rq" and code != 0:
            return f"exit code {code}: {output[-300:]}"
        if not whole:
            return None
        if self.kind == "compare":
            if tool == "diff -rq":
                return None if code == 0 else f"diff found differences: {output[:300]}"
            return None if "differences 0" in output else f"reported differences: {output[-300:]}"
        if self.kind == "noop":
            return None if catalogue(self.secondary) == self.before else "the secondary was written to"
        if tool.startswith("xcopy"):
            return copied_over(self.primary, self.secondary)
        return same_trees(self.primary, self.secondary)

    def finish(self):
        remove_tree(self.work)
        for log in self.logs:
            if os.path.exists(log):
                os.remove(log)


def remove_tree(root):
    """Removes a tree with several processes, each taking a share of its top-level entries:
    one process removing 100,000 files takes longer than most runs."""
    if not os.path.lexists(root):
        return
    entries = [os.path.join(root, name) for name in os.listdir(root)]
    shares = min(8, os.cpu_count() or 1)
    removers = [subprocess.Popen(["rm", "-rf", "--"] + entries[n::shares])
                for n in range(shares) if entries[n::shares]]
    for remover in removers:
        remover.wait()
    subprocess.run(["rm", "-rf", "--", root], check=True)


def run_scenario(scenario, runs, timeout, progress):
    """{tool: {"times": [...], "peaks": [...], "error": text or None}}. With one run the
    trees are read natively first and that run is checked; else a checked warm-up run of each
    tool comes first."""
    results = {tool: {"times": [], "peaks": [], "error": None} for tool, _ in scenario.tools}
    warm_up = runs > 1
    if not warm_up:
        scenario.warm()
    for rep in range(0 if warm_up else 1, runs + 1):
        # Every other round runs the tools in the opposite order, so that a load that grows or
        # shrinks during a round favours none of them.
        for tool, argv in scenario.tools[::1 if rep % 2 else -1]:
            result = results[tool]
            if result["error"]:
                continue
            set_up = time.perf_counter()
            scenario.prepare()
            if scenario.kind in WRITING:
                os.sync()
            set_up = time.perf_counter() - set_up
            wine = scenario.wine
            env = wine.warm_up_env if rep == 0 and tool == "twinfolds" else wine.env
            if tool in WINDOW_TOOLS:
                env = wine.window_env
            seconds, peak, code, output = measure(argv, env, timeout)
            timed = re.match(r"ok (\d+\.\d+)$", output) if tool in WINDOW_TOOLS else None
            if timed:
                seconds = float(timed.group(1))
            result["error"] = scenario.check(tool, code, output, rep == 0 or not warm_up)
            if rep > 0:
                result["times"].append(seconds)
                result["peaks"].append(peak)
            progress(tool, rep, seconds, set_up, result["error"])
    scenario.finish()
    return results


def median(result):
    return statistics.median(result["times"]) if result["times"] and not result["error"] else None


def number_text(value):
    return f"{value:.3g}" if value < 100 else f"{value:.0f}"


def spread_text(result):
    """The median with the fastest and slowest run: "1.23 s (1.10-1.40)"; one run alone."""
    value = median(result)
    if value is None:
        return "FAIL"
    times = result["times"]
    if len(times) == 1:
        return f"{number_text(value)} s"
    return f"{number_text(value)} s ({number_text(min(times))}-{number_text(max(times))})"


def ratio_text(a, b):
    return f"{a / b:.2f}" if a is not None and b else "-"


def paired_ratio(a, b):
    """The median of the ratios of the runs of a and b made next to each other in each round,
    which a load that changes from round to round moves less than the ratio of the medians."""
    if median(a) is None or median(b) is None:
        return None
    return statistics.median(x / y for x, y in zip(a["times"], b["times"]) if y)


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def table(rows):
    header = ["tree", "run", "runs", "Twinfolds", "floor", "TF/floor", "window", "plain",
              "win/plain", "no window", "win/no-win", "peer", "peer time", "TF/peer", "TF peak (with workers)",
              "row cost"]
    peer_column = header.index("peer")
    lines = [header]
    for tree, kind, runs, cost, results in rows:
        tf, floor = results["twinfolds"], results["floor"]
        tf_time, floor_time = median(tf), median(floor)
        windowed = "window" in results
        peers = [name for name in results if name not in ("twinfolds", "floor") + WINDOW_TOOLS]
        for n, peer in enumerate(peers):
            peer_time = median(results[peer])
            first = n == 0
            row = [TREE_TITLES.get(tree, tree), TITLES[kind], str(runs), spread_text(tf),
                   spread_text(floor), ratio_text(tf_time, floor_time)]
            if windowed:
                row += [spread_text(results["window"]), spread_text(results["plain"]),
                        ratio_text(paired_ratio(results["window"], results["plain"]), 1),
                        spread_text(results["no window"]),
                        ratio_text(paired_ratio(results["window"], results["no window"]), 1)]
            else:
                row += [""] * 5
            row = row if first else [""] * len(row)
            row += [peer, spread_text(results[peer]), ratio_text(tf_time, peer_time),
                    mib(max(tf["peaks"])) if first and tf["peaks"] and not tf["error"] else "",
                    f"{cost:.0f} s" if first else ""]
            lines.append(row)
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    text = ["  ".join(cell.ljust(w) if i < 2 or i == peer_column else cell.rjust(w)
                      for i, (cell, w) in enumerate(zip(line, widths))).rstrip() for line in lines]
    text.insert(1, "-" * len(text[0]))
    return "\n".join(text)


def memory_line(rows):
    peaks = {tree: results for tree, kind, _, _, results in rows if kind == "noop"}
    if "S" not in peaks or "K" not in peaks:
        return None
    s, k = (max(peaks[t]["twinfolds"]["peaks"] or [0]) for t in ("S", "K"))
    floor = max(peaks["S"]["floor"]["peaks"] or [0])
    verdict = "within" if s and k and s <= 2 * k else "OVER"
    return (f"Peak memory of a no-op Synchronise, the program and its workers together: "
            f"S {mib(s)}, K {mib(k)}; S/K = "
            f"{ratio_text(s, k)}, {verdict} the limit of 2 (the floor probe, Wine's own "
            f"baseline, peaks at {mib(floor)} on S)")


def progress(tree, kind, runs):
    def report(tool, rep, seconds, set_up, error):
        state = "warm-up" if rep == 0 else f"run {rep}/{runs}"
        note = f"  FAILED: {error}" if error else ""
        print(f"bench: {tree} {TITLES[kind]}: {tool} {state} {seconds:.2f} s "
              f"(set-up {set_up:.2f} s){note}", file=sys.stderr, flush=True)
    return report


def main():
    parser = argparse.ArgumentParser(description="Twinfolds benchmark")
    parser.add_argument("--quick", action="store_true", help="small trees, for checking the harness")
    parser.add_argument("--runs", type=int, default=5,
                        help="most timed runs of a row (default 5; the slowest rows get fewer)")
    parser.add_argument("--only", default=",".join(PLAN), help="comma-separated trees (S,F,L,K)")
    parser.add_argument("--workers", type=int, default=0,
                        help="processes that walk the trees of a run (default 0: as the program "
                             "chooses; 1: the single walk)")
    args = parser.parse_args()
    global WORKERS
    WORKERS = str(args.workers)
    only = [t for t in args.only.split(",") if t]
    if not only or any(t not in PLAN for t in only):
        parser.error(f"--only takes trees from {','.join(PLAN)}")
    runs = max(1, args.runs)
    for exe in (TWINFOLDS, PROBE, ENGINE_COMPARE, WINDOW_SYNC, WINDOW_SYNC_PLAIN):
        if not os.path.exists(exe):
            sys.exit(f"bench: {exe} is missing: run bench/run.sh, which builds it")
    trees = gentrees.generate(os.path.join(BUILD, "bench-trees", *(["quick"] if args.quick else [])),
                              args.quick, only)
    timeout = 600 if args.quick else 3600
    wine = Wine()
    wine.start()
    rows = []
    started = time.perf_counter()
    try:
        for tree in only:
            for kind, most in PLAN[tree]:
                row_runs = min(most, runs)
                row_started = time.perf_counter()
                scenario = Scenario(tree, trees[tree], kind, wine)
                results = run_scenario(scenario, row_runs, timeout, progress(tree, kind, row_runs))
                rows.append((tree, kind, row_runs, time.perf_counter() - row_started, results))
    finally:
        wine.stop()
    lines = [f"Twinfolds benchmark ({'quick' if args.quick else 'full'} trees, at most {runs} "
             f"runs a row, {time.perf_counter() - started:.0f} s in all)",
             "Each time: the median (fastest-slowest run) of the row's runs, after a checked "
             "warm-up run; a row timed once has none: its trees are read first and its run is "
             "checked.",
             "Before every run that writes (full copy, 1% change) the page cache is written back "
             "(sync), outside the timing. Row cost: the row's time with its warm-up and set-up.",
             "window / plain / no window: the same Synchronise with its log on, timed inside one "
             "started program with its display up: through the progress window; through the plain "
             "build's window, whose log is written at the end and which keeps no counts; without "
             "the window. win/plain and win/no-win: the median of the ratios of the runs made "
             "next to each other.",
             "", table(rows)]
    extra = memory_line(rows)
    if extra:
        lines += ["", extra]
    for tree, kind, _, _, results in rows:
        for tool, result in results.items():
            if result["error"]:
                lines.append(f"FAIL {tree} {TITLES[kind]} {tool}: {result['error']}")
    report = "\n".join(lines)
    print(report)
    with open(os.path.join(BUILD, "bench-results.txt"), "w") as f:
        f.write(report + "\n")
    with open(os.path.join(BUILD, "bench-results.json"), "w") as f:
        json.dump([{"tree": t, "run": k, "runs": n, "cost": c, "results": r}
                   for t, k, n, c, r in rows], f, indent=1)
    return 1 if any(r["error"] for *_, res in rows for r in res.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
