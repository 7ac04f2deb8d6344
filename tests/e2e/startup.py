#!/usr/bin/env python3
"""A run from the command line that shows nothing loads no window, graphics or shell library.

    startup.py OBJDUMP TWINFOLDS.EXE

The program binds those libraries at their first call; under Wine loading them costs tens of
milliseconds at every start. Checked twice: the program's import table names only the
libraries every run needs, and an unattended Synchronise of a small tree, traced by Wine's
loader, completes without loading any of the others.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The shared module is read from the source tree, which keeps no compiled copy of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixture"))
import wine_fixture  # noqa: E402

BUILD = os.environ.get("TF_BUILD_DIR") or os.getcwd()
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake",
                        "wine-run.sh")
BOUND_AT_START = {"kernel32.dll", "advapi32.dll", "msvcrt.dll"}
LAZY = ["user32", "gdi32", "comctl32", "comdlg32", "shlwapi", "shell32", "oleaut32", "ole32",
        "imm32", "winex11.drv"]


def imported(objdump, exe):
    text = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", text)}


def loaded_by_program(trace):
    """The libraries the program's own process loaded, from Wine's loader trace."""
    first = re.search(r"^([0-9a-f]{4}):trace:loaddll:\S+ Loaded L\"[^\"]*Twinfolds\.exe\"",
                      trace, re.M | re.I)
    if not first:
        return None
    pid = first.group(1)
    return [m.group(1).lower() for m in
            re.finditer(r"^%s:trace:loaddll:\S+ Loaded L\"(?:[^\"]*\\\\)?([^\"\\\\]+)\"" % pid,
                        trace, re.M)]


def main(argv):
    objdump, exe = argv[1], argv[2]
    problems = []
    extra = imported(objdump, exe) - BOUND_AT_START
    if extra:
        problems.append("bound at start-up: " + ", ".join(sorted(extra)))

    work = tempfile.mkdtemp(prefix="tf_startup_", dir=BUILD)
    try:
        primary, secondary = os.path.join(work, "P"), os.path.join(work, "S")
        os.makedirs(os.path.join(primary, "d"))
        os.makedirs(secondary)
        for name, text in (("a.txt", "alpha"), ("d/b.TXT", "beta")):
            with open(os.path.join(primary, name), "w") as f:
                f.write(text)
        env = dict(os.environ, TF_BUILD_DIR=BUILD, WINEDEBUG="+loaddll")
        with tempfile.TemporaryFile("w+", errors="replace") as trace:
            # A file, not a pipe: helper processes of Wine may hold a pipe open after the end.
            subprocess.run(["sh", WINE_RUN, exe, "-quit", "-primary", wine_fixture.dos_path(primary),
                            "-secondary", wine_fixture.dos_path(secondary), "~scrap", "~log"],
                           env=env, stdin=subprocess.DEVNULL, stdout=trace, stderr=trace,
                           timeout=120)
            trace.seek(0)
            text = trace.read()
        loaded = loaded_by_program(text)
        if loaded is None:
            problems.append("no loader trace of the program:\n" + text[-2000:])
        else:
            lazy = [name for name in loaded if any(name.startswith(l + ".") for l in LAZY)]
            if lazy:
                problems.append("a run that shows nothing loaded " + ", ".join(lazy))
        for name, text in (("a.txt", "alpha"), ("d/b.TXT", "beta")):
            path = os.path.join(secondary, name)
            if not os.path.exists(path) or open(path).read() != text:
                problems.append("the run did not copy " + name)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for problem in problems:
        print("startup: " + problem)
    print("startup: %s" % ("FAILED" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
