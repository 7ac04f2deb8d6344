#!/usr/bin/env python3
"""The installer from end to end, in a fresh Wine prefix of its own:

    install.py SETUP.exe WIZARD_DRIVER.exe

Installs Twinfolds-setup.exe silently into a new directory (spaces in its name), checks the
installed files, the removal script, the shortcut and the registry entries, runs the installed
program through its "App Paths" entry (a "-quit" Synchronise of a small tree), then removes
the product through its entry in the list of installed programs, with the driver taking
Uninstall through its pages. Afterwards nothing of the product is left: the files on drive C:
are those of the fresh prefix plus the user's own data, the registry names the product
nowhere, and the temporary copy of Uninstall is gone.
"""
import os
import re
import shutil
import subprocess
import sys
import time

# The shared module is read from the source tree, which keeps no compiled copy of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixture"))
import wine_fixture  # noqa: E402

SETUP, DRIVER = sys.argv[1], sys.argv[2]
BUILD = os.environ["TF_BUILD_DIR"]
PREFIX = os.path.join(BUILD, "install-prefix")
DRIVE_C = os.path.join(PREFIX, "drive_c")
# The directory above the install directory is new too: the installer names it for removal.
MADE_DOS = "C:\\Program Files\\Brackenhill Software"
INSTALL_DOS = MADE_DOS + "\\Twin Folds"
MADE = os.path.join(DRIVE_C, "Program Files", "Brackenhill Software")
INSTALL = os.path.join(MADE, "Twin Folds")
PROGRAMS_DOS = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
SHORTCUT = os.path.join(DRIVE_C, "ProgramData", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Twinfolds.lnk")
DATA_DOS = "C:\\users\\Public\\TwinfoldsData"
DATA = os.path.join(DRIVE_C, "users", "Public", "TwinfoldsData")
APP_PATHS = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Twinfolds.exe"
REMOVE_ENTRY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Twinfolds"

ENV = dict(os.environ, **wine_fixture.wine_env(PREFIX, BUILD))
# A display of its own when it is given one (tests/display/own-display.sh), else the session's.
if os.environ.get("TF_DISPLAY"):
    ENV["DISPLAY"] = os.environ["TF_DISPLAY"]

failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def wine(*args, timeout=120):
    """Runs a Wine command to its end; its output, which must not hold the test's pipe."""
    done = subprocess.run(["wine", *args], env=ENV, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                          cwd="/tmp")
    return done.returncode, done.stdout.decode("latin-1")


def reg_values(key):
    """Value name -> data of a registry key, or None when the key is missing."""
    code, out = wine("reg", "query", key)
    if code != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) > 2 else ""
    return values


def files_of(root):
    """Every file and directory below root, as relative paths."""
    found = set()
    for top, dirs, names in os.walk(root):
        for name in dirs + names:
            found.add(os.path.relpath(os.path.join(top, name), root))
    return found


def wait_until(condition, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def main():
    shutil.rmtree(PREFIX, ignore_errors=True)
    subprocess.run(["wineboot", "-i"], env=ENV, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    # Without a window manager Wine waits two seconds for one to withdraw every window that
    # is hidden (each of Uninstall's pages); unmanaged windows are hidden at once.
    wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
    subprocess.run(["wineserver", "-w"], env=ENV, timeout=300)
    fresh = files_of(DRIVE_C)

    # /D= comes last and unquoted: a name with spaces is passed as separate words.
    code, out = wine(SETUP, "/S", *("/D=" + INSTALL_DOS).split(" "))
    check(code == 0, "silent install ends with 0: %d %s" % (code, out))
    build_dir = os.path.dirname(os.path.dirname(SETUP))
    for leaf, built in (("Twinfolds.exe", "app/Twinfolds.exe"),
                        ("Uninstall.exe", "uninstall/Uninstall.exe"),
                        ("Twinfolds.chm", "app/Twinfolds.chm")):
        path = os.path.join(INSTALL, leaf)
        check(os.path.isfile(path) and same_bytes(path, os.path.join(build_dir, built)),
              "installed " + leaf)
    check(os.path.isfile(SHORTCUT), "Start-menu shortcut")
    script = open(os.path.join(INSTALL, "Uninstall.txt"), "rb").read().decode("latin-1")
    expected = "".join(line + "\r\n" for line in (
        "link:" + PROGRAMS_DOS + "\\Twinfolds.lnk",
        "file:" + INSTALL_DOS + "\\Twinfolds.exe",
        "file:" + INSTALL_DOS + "\\Twinfolds.chm",
        "key:HKEY_LOCAL_MACHINE" + APP_PATHS[4:] + "\\",
        "key:HKEY_LOCAL_MACHINE" + REMOVE_ENTRY[4:] + "\\",
        "file:" + INSTALL_DOS + "\\Uninstall.txt",
        "file:" + INSTALL_DOS + "\\Uninstall.exe",
        "dir:" + INSTALL_DOS,
        "dir:" + MADE_DOS,
    ))
    check(script == expected, "removal script:\n%s\nexpected:\n%s" % (script, expected))
    check(reg_values(APP_PATHS) == {"(Default)": INSTALL_DOS + "\\Twinfolds.exe",
                                    "Path": INSTALL_DOS},
          "App Paths entry: %s" % reg_values(APP_PATHS))
    entry = reg_values(REMOVE_ENTRY) or {}
    check(entry.get("UninstallString") ==
          '"%s\\Uninstall.exe" "%s\\Uninstall.txt"' % (INSTALL_DOS, INSTALL_DOS),
          "uninstall command: %s" % entry)
    check(entry.get("DisplayName") == "Twinfolds", "listed name: %s" % entry)
    # The build's one version, and what the installed files take in KiB, rounded up.
    product = open(os.path.join(BUILD, "product.h")).read()
    version = re.search(r'#define PRODUCT_VERSION_TEXT "([^"]*)"', product).group(1)
    check(entry.get("DisplayVersion") == version, "listed version %s: %s" % (version, entry))
    installed = sum(os.path.getsize(os.path.join(INSTALL, p)) for p in files_of(INSTALL))
    size = int(entry.get("EstimatedSize", "-1"), 0)
    check(size == (installed + 1023) // 1024,
          "listed size %d KiB for %d bytes: %s" % (size, installed, entry))
    code, out = wine("uninstaller", "--list")
    check("Twinfolds|||Twinfolds" in out, "listed among installed programs: " + out)

    # The installed program, found through its App Paths entry from elsewhere.
    os.makedirs(os.path.join(DATA, "Primary", "sub"))
    for name, text in (("a.txt", "a"), ("sub\\b.txt", "b")):
        with open(os.path.join(DATA, "Primary", *name.split("\\")), "w") as f:
            f.write(text)
    code, out = wine("start", "/wait", "Twinfolds.exe", "-quit",
                     "-primary", DATA_DOS + "\\Primary", "-secondary", DATA_DOS + "\\Secondary",
                     "-log", DATA_DOS + "\\run.log")
    check(code == 0, "installed program ran: %d %s" % (code, out))
    check(open(os.path.join(DATA, "Secondary", "sub", "b.txt")).read() == "b",
          "the run synchronised the secondary")
    check(os.path.isfile(os.path.join(DATA, "run.log")), "the run wrote its log")
    stored = reg_values("HKCU\\Software\\Brackenhill\\Twinfolds\\Twinfolds") or {}
    check(stored.get("Primary") == DATA_DOS + "\\Primary", "settings stored: %s" % stored)
    user_data = files_of(DRIVE_C) - files_of(os.path.join(DRIVE_C, "Program Files")) - fresh
    user_data = {p for p in user_data if p.startswith("users" + os.sep + "Public")}

    # Removal through the list of installed programs, the driver pressing Return on each page.
    driver = subprocess.Popen(["wine", DRIVER], env=ENV, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd="/tmp")
    code, out = wine("uninstaller", "--remove", "Twinfolds")
    check(code == 0, "uninstaller --remove: %d %s" % (code, out))
    driver_out = driver.communicate(timeout=120)[0].decode("latin-1")
    check(driver.returncode == 0, "Uninstall's pages came and went: " + driver_out)
    check(wait_until(lambda: not os.path.exists(MADE)), "install directories removed")
    check(wait_until(lambda: not any(p.endswith("uninstallqx.exe") for p in files_of(DRIVE_C))),
          "temporary copy gone")
    subprocess.run(["wineserver", "-w"], env=ENV, timeout=120)

    left = files_of(DRIVE_C)
    check(left == fresh | user_data,
          "left on drive C: beyond the fresh prefix and the user's data: %s; missing: %s"
          % (sorted(left - fresh - user_data), sorted((fresh | user_data) - left)))
    registry = ""
    for hive in ("system.reg", "user.reg"):
        registry += open(os.path.join(PREFIX, hive), encoding="latin-1").read()
    check("twinfolds" not in registry.lower(),
          "registry still names the product: %s"
          % [line for line in registry.splitlines() if "twinfolds" in line.lower()])
    check("[Software\\\\Brackenhill]" in registry, "the maker's key stays")


try:
    main()
finally:
    subprocess.run(["wineserver", "-k"], env=ENV, stderr=subprocess.DEVNULL)
print("%d passed, %d failed" % (checks - len(failures), len(failures)))
if not failures:
    shutil.rmtree(PREFIX, ignore_errors=True)
sys.exit(1 if failures else 0)
