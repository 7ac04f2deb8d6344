#!/usr/bin/env python3
"""Times Twinfolds side by side with the platform's floor and with native peers.

For each tree and kind of run it takes a warm-up run (whose result is checked) and then the
timed runs of each tool, interleaved, and prints one table: the medians with their spread
(fastest and slowest run), the ratios of the medians of Twinfolds to the floor and to each
peer, and the peak memory of the Twinfolds process. Before every run that writes (a full copy,
a 1% change) the page cache is written back to disk, outside the timed part, so that one
run's write-back does not land in the next. Started by bench/run.sh, which sets up and builds
first.

    run.py [--quick] [--runs N] [--only S,F,L,K]
"""
import argparse
import json
import os
import re
import shutil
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

# The kinds of run made on each tree. Under Wine, creating files in one directory costs time
# in proportion to the files already there, so F is not copied into an empty secondary.
PLAN = {"S": ["noop", "change", "full", "compare"],
        "F": ["noop", "compare"],
        "L": ["noop", "change", "full", "compare"],
        "K": ["noop"]}
TITLES = {"noop": "no-op Synchronise", "change": "1% Synchronise",
          "full": "full copy", "compare": "Compare (engine)"}
TREE_TITLES = {"K": "K (1,000 files)"}
WRITING = ("change", "full")
# The two runs of the window driver, which time themselves inside one started program whose
# display is up: the Synchronise through the progress window and the same without it.
WINDOW_TOOLS = ("window", "no window")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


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


def measure(argv, env, timeout):
    """Runs argv once: (seconds, peak resident KiB, exit code, output).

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

        # A blocking wait, so the end is seen at once (a wait with a time-out polls).
        watchdog = threading.Timer(timeout, kill)
        watchdog.start()
        child.wait()
        seconds = time.perf_counter() - start
        watchdog.cancel()
        if killed:
            output.write(f"\n(killed after {timeout} s)")
        lines = rusage.read().split()
        output.seek(0)
        text = output.read()
    peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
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

    def __init__(self, tree, kind, wine):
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
        if kind == "compare":
            twinfolds = ["wine", ENGINE_COMPARE, wp, ws]
            floor = ["wine", PROBE, "compare", wp, ws]
            self.peers = [("diff -rq", ["diff", "-rq", p, s])]
        else:
            twinfolds = ["wine", TWINFOLDS, "-quit", "-primary", wp, "-secondary", ws,
                         "~scrap", "~log", "~extra", "~newer", "~overwrite"]
            floor = ["wine", PROBE, "sync", wp, ws]
            self.window = [("window", ["wine", WINDOW_SYNC, wp, ws]),
                           ("no window", ["wine", WINDOW_SYNC, "-bare", wp, ws])]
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
        self.tools = [("twinfolds", twinfolds), ("floor", floor)] + self.window + self.peers
        self.before = catalogue(s) if kind == "noop" else None

    def prepare(self):
        if self.kind == "change":
            subprocess.run(["rsync", "-a", "--delete", os.path.join(self.tree, "secondary") + "/",
                            self.work + "/"], check=True)
        elif self.kind == "full":
            shutil.rmtree(self.work, ignore_errors=True)

    def check(self, tool, code, output):
        """None when the run did its job, else what went wrong."""
        box = re.search(r'Call user32\.MessageBox[AW]\([^,]*,[^"]*"([^"]*)"', output)
        if box:
            return "error box: " + box.group(1).replace("\\r\\n", " ")
        if tool != "diff -rq" and code != 0:
            return f"exit code {code}: {output[-300:]}"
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
        shutil.rmtree(self.work, ignore_errors=True)


def run_scenario(scenario, runs, timeout, progress):
    """{tool: {"times": [...], "peaks": [...], "error": text or None}}"""
    results = {tool: {"times": [], "peaks": [], "error": None} for tool, _ in scenario.tools}
    for rep in range(runs + 1):
        for tool, argv in scenario.tools:
            result = results[tool]
            if result["error"]:
                continue
            scenario.prepare()
            if scenario.kind in WRITING:
                os.sync()
            wine = scenario.wine
            env = wine.warm_up_env if rep == 0 and tool == "twinfolds" else wine.env
            if tool in WINDOW_TOOLS:
                env = wine.window_env
            seconds, peak, code, output = measure(argv, env, timeout)
            timed = re.match(r"ok (\d+\.\d+)$", output) if tool in WINDOW_TOOLS else None
            if timed:
                seconds = float(timed.group(1))
            if rep == 0:
                result["error"] = scenario.check(tool, code, output)
            else:
                result["times"].append(seconds)
                result["peaks"].append(peak)
            progress(tool, rep, seconds, result["error"])
    scenario.finish()
    return results


def median(result):
    return statistics.median(result["times"]) if result["times"] and not result["error"] else None


def number_text(value):
    return f"{value:.3g}" if value < 100 else f"{value:.0f}"


def spread_text(result):
    """The median with the fastest and slowest run: "1.23 s (1.10-1.40)"."""
    value = median(result)
    if value is None:
        return "FAIL"
    times = result["times"]
    return f"{number_text(value)} s ({number_text(min(times))}-{number_text(max(times))})"


def ratio_text(a, b):
    return f"{a / b:.2f}" if a is not None and b else "-"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def table(rows):
    header = ["tree", "run", "Twinfolds", "floor", "TF/floor", "window", "no window",
              "win/no-win", "peer", "peer time", "TF/peer", "TF peak"]
    lines = [header]
    for tree, kind, results in rows:
        tf, floor = results["twinfolds"], results["floor"]
        tf_time, floor_time = median(tf), median(floor)
        windowed = "window" in results
        window_ratio = (ratio_text(median(results["window"]), median(results["no window"]))
                        if windowed else "")
        peers = [name for name in results if name not in ("twinfolds", "floor") + WINDOW_TOOLS]
        for n, peer in enumerate(peers):
            peer_time = median(results[peer])
            first = n == 0
            lines.append([
                TREE_TITLES.get(tree, tree) if first else "", TITLES[kind] if first else "",
                spread_text(tf) if first else "", spread_text(floor) if first else "",
                ratio_text(tf_time, floor_time) if first else "",
                spread_text(results["window"]) if first and windowed else "",
                spread_text(results["no window"]) if first and windowed else "",
                window_ratio if first else "",
                peer, spread_text(results[peer]),
                ratio_text(tf_time, peer_time),
                mib(max(tf["peaks"])) if first and tf["peaks"] and not tf["error"] else "",
            ])
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    text = ["  ".join(cell.ljust(w) if i < 2 or i == 8 else cell.rjust(w)
                      for i, (cell, w) in enumerate(zip(line, widths))).rstrip() for line in lines]
    text.insert(1, "-" * len(text[0]))
    return "\n".join(text)


def memory_line(rows):
    peaks = {tree: results for tree, kind, results in rows if kind == "noop"}
    if "S" not in peaks or "K" not in peaks:
        return None
    s, k = (max(peaks[t]["twinfolds"]["peaks"] or [0]) for t in ("S", "K"))
    floor = max(peaks["S"]["floor"]["peaks"] or [0])
    verdict = "within" if s and k and s <= 2 * k else "OVER"
    return (f"Peak memory of a no-op Synchronise: S {mib(s)}, K {mib(k)}; S/K = "
            f"{ratio_text(s, k)}, {verdict} the limit of 2 (the floor probe, Wine's own "
            f"baseline, peaks at {mib(floor)} on S)")


def progress(tree, kind, runs):
    def report(tool, rep, seconds, error):
        state = "warm-up" if rep == 0 else f"run {rep}/{runs}"
        note = f"  FAILED: {error}" if error and rep == 0 else ""
        print(f"bench: {tree} {TITLES[kind]}: {tool} {state} {seconds:.2f} s{note}",
              file=sys.stderr, flush=True)
    return report


def main():
    parser = argparse.ArgumentParser(description="Twinfolds benchmark")
    parser.add_argument("--quick", action="store_true", help="small trees, for checking the harness")
    parser.add_argument("--runs", type=int, default=5, help="timed runs after the warm-up (default 5)")
    parser.add_argument("--only", default=",".join(PLAN), help="comma-separated trees (S,F,L,K)")
    args = parser.parse_args()
    only = [t for t in args.only.split(",") if t]
    if not only or any(t not in PLAN for t in only):
        parser.error(f"--only takes trees from {','.join(PLAN)}")
    runs = max(1, args.runs)
    for exe in (TWINFOLDS, PROBE, ENGINE_COMPARE, WINDOW_SYNC):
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
            for kind in PLAN[tree]:
                scenario = Scenario(trees[tree], kind, wine)
                rows.append((tree, kind, run_scenario(scenario, runs, timeout, progress(tree, kind, runs))))
    finally:
        wine.stop()
    lines = [f"Twinfolds benchmark ({'quick' if args.quick else 'full'} trees, median of "
             f"{runs} runs after a warm-up, {time.perf_counter() - started:.0f} s in all)",
             "Each time: the median (fastest-slowest run). Before every run that writes (full "
             "copy, 1% change) the page cache is written back (sync), outside the timing.",
             "window / no window: the same Synchronise timed inside one started program with "
             "its display up, through the progress window and without it.",
             "", table(rows)]
    extra = memory_line(rows)
    if extra:
        lines += ["", extra]
    for tree, kind, results in rows:
        for tool, result in results.items():
            if result["error"]:
                lines.append(f"FAIL {tree} {TITLES[kind]} {tool}: {result['error']}")
    report = "\n".join(lines)
    print(report)
    with open(os.path.join(BUILD, "bench-results.txt"), "w") as f:
        f.write(report + "\n")
    with open(os.path.join(BUILD, "bench-results.json"), "w") as f:
        json.dump([{"tree": t, "run": k, "results": r} for t, k, r in rows], f, indent=1)
    return 1 if any(r["error"] for _, _, res in rows for r in res.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
