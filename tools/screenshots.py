#!/usr/bin/env python3
"""Takes the README's screenshots of every window from the real program.

    tools/screenshots.py [BUILD_DIR]

Runs Twinfolds.exe in the build tree's Wine session (private prefix, virtual display),
opens each window with real key presses (xdotool), and saves each window's picture
(ImageMagick's import) into docs/screenshots/. The directories shown are made in the
prefix's drive C:, so the fields show short paths.
"""
import os
import shutil
import subprocess
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
out = os.path.join(top, "docs", "screenshots")
prefix = os.path.join(build, "wineprefix")
drive_c = os.path.join(prefix, "drive_c")


def run(*command, **kw):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kw).stdout


def wait_window(title, limit=20, other_than=None):
    end = time.time() + limit
    while time.time() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                               capture_output=True, text=True).stdout.split()
        found = [window for window in found if window != other_than]
        if found:
            time.sleep(0.7)  # let it paint
            return found[-1]
        time.sleep(0.2)
    sys.exit("no window %r" % title)


def wait_gone(title, limit):
    end = time.time() + limit
    while time.time() < end:
        if not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                              capture_output=True, text=True).stdout.split():
            time.sleep(0.7)
            return
        time.sleep(0.2)
    sys.exit("window %r stays" % title)


def key(window, *keys):
    run("xdotool", "windowfocus", "--sync", window, "key", *keys)
    time.sleep(0.4)


def shoot(window, name):
    run("import", "-window", window, os.path.join(out, name + ".png"))


def shoot_over(window, name):
    """The screen where the window is: a menu dropped over it shows too."""
    geometry = dict(line.split("=") for line in
                    run("xdotool", "getwindowgeometry", "--shell", window).split())
    run("import", "-window", "root", "-crop", "%sx%s+%s+%s" % (
        geometry["WIDTH"], geometry["HEIGHT"], geometry["X"], geometry["Y"]),
        "+repage", os.path.join(out, name + ".png"))


def main():
    run(os.path.join(top, "tools", "wine-session.sh"), "start", build)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    with open(os.path.join(build, "display")) as f:
        env["DISPLAY"] = f.read().strip()
    os.environ["DISPLAY"] = env["DISPLAY"]
    os.makedirs(out, exist_ok=True)
    data = os.path.join(drive_c, "Data")
    shutil.rmtree(data, ignore_errors=True)
    shutil.rmtree(os.path.join(drive_c, "Backup"), ignore_errors=True)
    for d in range(40):
        name = "Quarterly reports and correspondence %02d" % d
        folder = os.path.join(data, "Work", "Projects", name)
        os.makedirs(folder)
        # The secondary has the folders, so that the run copies file by file.
        os.makedirs(os.path.join(drive_c, "Backup", "Work", "Projects", name), exist_ok=True)
        for f in range(100):
            with open(os.path.join(folder, "Meeting notes and minutes %03d.txt" % f), "w") as file:
                file.write("x" * 2000)
    # A large file early in the run, so that the window shows the bar of its bytes.
    with open(os.path.join(data, "Work", "Projects", "Quarterly reports and correspondence 00",
                           "Archive of the year.bin"), "wb") as file:
        file.truncate(1 << 30)
    program = subprocess.Popen(
        ["wine", os.path.join(build, "app", "Twinfolds.exe"), "-primary", "C:\\Data\\Work",
         "-secondary", "C:\\Backup\\Work", "-scrap",
         "C:\\Data\\Scrap", "-extra", "-timeres", "200", "-rule", "...\\thumbs.db",
         "-rule", "....tmp", "-log", "C:\\Data\\twinfolds.log"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main_window = wait_window("Twinfolds")
        for menu, entry, title, name in (("alt+c", "o", "Options", "options"),
                                         ("alt+c", "l", "Logging", "logging"),
                                         ("alt+w", "n", "New Workspace", "newwork"),
                                         ("alt+h", "Down Return", "About Twinfolds", "info")):
            key(main_window, menu)
            key(main_window, *entry.split())
            window = wait_window(title)
            shoot(window, name)
            key(window, "Escape")
            time.sleep(1)
        # Two workspaces made from the present set-up, and the Workspace menu listing them,
        # the current one ticked: the menu drops over the main window, so the screen is
        # taken where that window is.
        for name in ("Photos", "Work"):
            key(main_window, "alt+w")
            key(main_window, "n")
            window = wait_window("New Workspace")
            run("xdotool", "type", "--delay", "50", name)
            key(window, "Return")
            wait_gone("New Workspace", 10)
        key(main_window, "alt+w")
        time.sleep(1)
        shoot_over(main_window, "workspaces")
        # The help's page on workspaces shows it too.
        shutil.copy(os.path.join(out, "workspaces.png"),
                    os.path.join(top, "resources", "help", "workspaces.png"))
        key(main_window, "Escape")
        key(main_window, "Escape")
        # File / Preview: once a Preview has run, the File menu with the entry chosen over the
        # main window, whose status line counts what the Synchronise would do.
        key(main_window, "alt+f")
        key(main_window, "p")
        time.sleep(3)
        key(main_window, "alt+f")
        key(main_window, "Down", "Down")
        time.sleep(1)
        shoot_over(main_window, "preview")
        shutil.copy(os.path.join(out, "preview.png"), os.path.join(top, "resources", "help", "preview.png"))
        key(main_window, "Escape")
        key(main_window, "Escape")
        # The progress window, in the middle of a run that is then cancelled.
        key(main_window, "Return")
        progress = wait_window("Synchronising...")
        shoot(progress, "progress")
        key(progress, "Escape")
        box = wait_window("Twinfolds", 20, other_than=main_window)  # the "Cancelled!" box
        key(box, "Return")
        # The main window once a run has completed, its status line telling what it did.
        time.sleep(1)
        key(main_window, "Return")
        wait_window("Synchronising...")
        wait_gone("Synchronising...", 120)
        shoot(main_window, "main")
    finally:
        program.kill()
        program.wait()
        shutil.rmtree(data, ignore_errors=True)
        shutil.rmtree(os.path.join(drive_c, "Backup"), ignore_errors=True)
    print("screenshots in", out)


main()
