#!/usr/bin/env python3
"""The Windows installer as a user meets it, under Wine in a private prefix.

In a prefix made for the check (tests/wine/prefix.sh, no COM port in it),
reporting Windows 10, where another program already claims .ll:

  1. an older version installs silently, then this one silently over it:
     the older one's files are gone, this one's are all there, once;
  2. the Start menu entry, the .ll file type (its ProgID, icon and "Open"
     command) and the entry under "Installed apps" (name, version,
     publisher, icon, size, uninstall commands) are in the registry;
  3. the installed lumiplex.exe answers --version; a .ll opened the way
     its file type says opens in a window titled after the file;
  4. the silent uninstall ("Installed apps"' QuietUninstallString) removes
     all of it, gives .ll back to the other program, and keeps the
     settings and the work kept against a crash;
  5. installed again into a folder whose name has spaces, a .ll with a
     space in its name opens the same way; uninstalled through its window
     with "Also remove my settings" ticked (keys pressed as a user does),
     the prefix is as it was before the first install: the user's files and
     HKEY_CURRENT_USER\\Software alike;
  6. so it is after an install and a silent uninstall with /REMOVESETTINGS.

    installer_check.py SETUP.EXE VERSION OLDER_SETUP.EXE OLDER_VERSION STAGE

STAGE is the folder the installer was made of. Runs on an X display (the
installed program has only the windows platform plugin): xvfb-run. Exit
status 0 when everything holds; each finding is printed.
"""
import getpass
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PREFIX_TOOL = os.path.join(HERE, "prefix.sh")
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumiplex"
SETTINGS_KEY = r"HKCU\Software\Lumiplex\lumiplex"
OTHER_PROGID = "LLVM.IR"     # the other program's claim on .ll
OLD_ONLY = "older-version-only.txt"

failures = []


def expect(ok, what):
    print(("ok:   " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)
    return ok


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Prefix:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="lumiplex-installer.")
        os.rmdir(self.dir)   # prefix.sh makes it
        subprocess.run([PREFIX_TOOL, "make", self.dir], check=True)
        self.user_dir = os.path.join(self.dir, "drive_c", "users", getpass.getuser())
        self.user_win = "C:\\users\\" + getpass.getuser()
        self.local_win = self.user_win + "\\AppData\\Local"

    def run(self, *args, timeout=120, check=False):
        done = subprocess.run([PREFIX_TOOL, "run", self.dir] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError("%s: exit code %d" % (" ".join(args), done.returncode))
        return done

    def start(self, *args):
        return subprocess.Popen([PREFIX_TOOL, "run", self.dir] + list(args), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def unix(self, windows):
        """The prefix's file for a C: path."""
        assert windows[:3].upper() == "C:\\", windows
        return os.path.join(self.dir, "drive_c", *windows[3:].split("\\"))

    def end(self):
        subprocess.run([PREFIX_TOOL, "end", self.dir])

    # ---- The registry, through Wine's own reg.exe -----------------------

    def values(self, key):
        """{name: (type, data)} of a key, "" the default value; None when
        the key is not there."""
        done = self.run("reg", "query", key)
        if done.returncode != 0:
            return None
        values = {}
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            m = re.match(r"^    (.*?)    (REG_[A-Z_]+)    ?(.*)$", line)
            if m:
                name = "" if m.group(1) == "(Default)" else m.group(1)
                values[name] = (m.group(2), m.group(3))
        return values

    def value(self, key, name=""):
        values = self.values(key) or {}
        return values.get(name, (None, None))[1]

    def snapshot(self):
        """What a user has: their files (not the temporary ones) and
        HKEY_CURRENT_USER\\Software (not Wine's own settings), as sets."""
        files = set()
        for root, dirs, names in os.walk(self.user_dir):
            rel = os.path.relpath(root, self.user_dir)
            if rel.split(os.sep)[0] == "Temp" or rel.startswith(os.path.join("AppData", "Local", "Temp")):
                dirs[:] = []
                continue
            files.add(rel + os.sep)
            files.update(os.path.join(rel, n) for n in names)
        out = os.path.join(self.dir, "snapshot.reg")
        self.run("reg", "export", r"HKCU\Software", windows_path(out), "/y", check=True)
        with open(out, "rb") as f:
            text = f.read().decode("utf-16")
        os.remove(out)
        keys = set()
        key = None
        for line in text.splitlines():
            if line.startswith("["):
                key = line
            if key is None or key.startswith(r"[HKEY_CURRENT_USER\Software\Wine"):
                continue
            keys.add(key + " " + line)
        return files, keys


def stage_files(stage):
    names = set()
    for root, _, files in os.walk(stage):
        for name in files:
            names.add(os.path.relpath(os.path.join(root, name), stage).replace(os.sep, "\\"))
    return names


def installed_files(prefix, folder):
    top = prefix.unix(folder)
    names = set()
    for root, _, files in os.walk(top):
        for name in files:
            names.add(os.path.relpath(os.path.join(root, name), top).replace(os.sep, "\\"))
    return names


def folder_kb(path):
    total = 0
    for root, _, files in os.walk(path):
        total += sum(os.path.getsize(os.path.join(root, name)) for name in files)
    return total // 1024


def parse_command(command):
    """A registry command line as Windows splits it: quoted or bare words."""
    return [a if a[:1] != '"' else a[1:-1] for a in re.findall(r'"[^"]*"|\S+', command)]


def wait_for(check, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if check():
            return True
        time.sleep(0.25)
    return check()


def window_titled(title):
    found = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(title) + "$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return found.returncode == 0 and found.stdout.strip() != b""


def opens_through_file_type(prefix, install_dir, list_file):
    """Opens the .ll as Explorer would: the ProgID of .ll, its "open"
    command with the file for %1. (Wine's own shell does not read the
    per-user classes, so the command is run as the registry has it.)"""
    progid = prefix.value(r"HKCU\Software\Classes\.ll")
    command = prefix.value(r"HKCU\Software\Classes\%s\shell\open\command" % progid) if progid else None
    exe = install_dir + "\\lumiplex.exe"
    expect(command == '"%s" "%%1"' % exe, ".ll opens with %s: %s" % (exe, command))
    if not command:
        return
    argv = [windows_path(list_file) if a == "%1" else a for a in parse_command(command)]
    expect(argv[0] == exe and len(argv) == 2, "the command splits into the program and the file: %s" % argv)
    program = prefix.start(*argv)
    title = os.path.basename(list_file) + " - Lumiplex v%s" % VERSION
    expect(wait_for(lambda: window_titled(title), 30), 'the list opened in a window titled "%s"' % title)
    # Closed as a user closes it (nothing unsaved: no question).
    prefix.run("taskkill", "/IM", "lumiplex.exe")
    try:
        program.wait(timeout=20)
        expect(True, "the program closed")
    except subprocess.TimeoutExpired:
        program.kill()
        expect(False, "the program closed")


def silent_uninstall(prefix, install_dir, extra=()):
    quiet = prefix.value(UNINSTALL_KEY, "QuietUninstallString")
    uninstaller = install_dir + "\\uninstall.exe"
    expect(quiet == '"%s" /S' % uninstaller, "QuietUninstallString: %s" % quiet)
    argv = parse_command(quiet or '"%s" /S' % uninstaller) + list(extra)
    # (Its copy that goes on would hold an output pipe open: none is given.)
    code = prefix.start(*argv).wait(timeout=60)
    expect(code == 0, "the uninstaller started (exit code %d)" % code)
    # It goes on from a copy of itself in the temporary folder.
    expect(wait_for(lambda: not os.path.exists(prefix.unix(install_dir)) and prefix.values(UNINSTALL_KEY) is None,
                    60), "the uninstaller finished: the folder and the Installed apps entry are gone")
    time.sleep(1)


def keys_to(window, *keys):
    """Keys pressed in the window of this title, made active first."""
    found = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(window) + "$"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    ids = found.stdout.split()
    if not ids:
        return False
    for key in keys:
        subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "--window", ids[0], key], stderr=subprocess.DEVNULL)
        time.sleep(0.7)
    return True


def uninstall_in_its_window(prefix, install_dir):
    """"Installed apps"' UninstallString, then: tick "Also remove my
    settings" (Alt+A), Next, Uninstall, and Close once it is done."""
    command = prefix.value(UNINSTALL_KEY, "UninstallString")
    expect(command == '"%s\\uninstall.exe"' % install_dir, "UninstallString: %s" % command)
    # Not waited for: it goes on from a copy of itself, which would hold
    # the output open.
    prefix.start(*parse_command(command)).wait(timeout=60)
    title = "Lumiplex Uninstall"
    expect(wait_for(lambda: window_titled(title), 30), 'the uninstaller\'s window "%s"' % title)
    keys_to(title, "alt+a", "Return", "Return")
    expect(wait_for(lambda: not os.path.exists(prefix.unix(install_dir)) and prefix.values(UNINSTALL_KEY) is None,
                    60), "uninstalled: the folder and the Installed apps entry are gone")
    time.sleep(1)
    keys_to(title, "Return")
    expect(wait_for(lambda: not window_titled(title), 20), "the uninstaller closed with Close")


def same_as_before(prefix, before, how):
    after = prefix.snapshot()
    for what, was, now in (("files", before[0], after[0]), ("HKCU\\Software", before[1], after[1])):
        expect(was == now, "%s: the user's %s are as before the first install%s"
               % (how, what, "" if was == now else ": new %s, gone %s" % (sorted(now - was)[:6],
                                                                          sorted(was - now)[:6])))


def check_installed(prefix, install_dir, stage):
    files = installed_files(prefix, install_dir)
    wanted = stage_files(stage) | {"uninstall.exe"}
    expect(files == wanted, "%s holds the zip's %d files and uninstall.exe%s"
           % (install_dir, len(wanted) - 1,
              "" if files == wanted else " (missing %s, extra %s)"
              % (sorted(wanted - files)[:5], sorted(files - wanted)[:5])))
    entry = prefix.values(UNINSTALL_KEY) or {}
    exe = install_dir + "\\lumiplex.exe"
    wanted_entry = {
        "DisplayName": ("REG_SZ", "Lumiplex"),
        "DisplayVersion": ("REG_SZ", VERSION),
        "Publisher": ("REG_SZ", "Lumiplex developers"),
        "DisplayIcon": ("REG_SZ", '"%s",0' % exe),
        "InstallLocation": ("REG_SZ", install_dir),
        "UninstallString": ("REG_SZ", '"%s\\uninstall.exe"' % install_dir),
        "QuietUninstallString": ("REG_SZ", '"%s\\uninstall.exe" /S' % install_dir),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
    }
    for name, want in wanted_entry.items():
        expect(entry.get(name) == want, "Installed apps: %s = %s" % (name, entry.get(name, ("", "missing"))[1]))
    size = entry.get("EstimatedSize", ("", "0x0"))
    real = folder_kb(prefix.unix(install_dir))
    expect(size[0] == "REG_DWORD" and abs(int(size[1], 16) - real) <= real // 50 + 8,
           "Installed apps: EstimatedSize %s KB, the folder holds %d KB" % (int(size[1], 16), real))
    entries = prefix.run("reg", "query", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall").stdout
    expect(entries.decode("utf-8", "replace").count("\\Uninstall\\") == 1, "one entry under Installed apps")
    classes = r"HKCU\Software\Classes"
    expect(prefix.value(classes + r"\.ll") == "Lumiplex.List", ".ll is a Lumiplex.List")
    expect("Lumiplex.List" in (prefix.values(classes + r"\.ll\OpenWithProgids") or {}),
           ".ll can be opened with Lumiplex.List")
    expect(prefix.value(classes + r"\Lumiplex.List") == "Lumiplex laser list", "the file type's name")
    expect(prefix.value(classes + r"\Lumiplex.List\DefaultIcon") == '"%s",0' % exe, "its icon is lumiplex.exe's")
    expect(prefix.value(classes + r"\Applications\lumiplex.exe\shell\open\command") == '"%s" "%%1"' % exe,
           '"Open with" knows lumiplex.exe')
    shortcut = prefix.user_dir + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lumiplex.lnk"
    expect(os.path.isfile(shortcut), "the Start menu entry")
    return shortcut


def check_removed(prefix, install_dir, shortcut):
    expect(not os.path.exists(prefix.unix(install_dir)), "%s is gone" % install_dir)
    expect(not os.path.exists(shortcut), "the Start menu entry is gone")
    classes = r"HKCU\Software\Classes"
    expect(prefix.values(classes + r"\Lumiplex.List") is None, "the Lumiplex.List file type is gone")
    expect(prefix.values(classes + r"\Applications\lumiplex.exe") is None, '"Open with" forgot lumiplex.exe')
    expect(prefix.value(classes + r"\.ll") == OTHER_PROGID and prefix.values(classes + r"\.ll\OpenWithProgids")
           is None, ".ll is the other program's again: %s" % prefix.value(classes + r"\.ll"))


def main():
    global VERSION
    setup, VERSION, older, older_version, stage = sys.argv[1:6]
    started = time.time()
    prefix = Prefix()
    try:
        prefix.run("winecfg", "-v", "win10", check=True)
        prefix.run("reg", "add", r"HKCU\Software\Classes\.ll", "/ve", "/d", OTHER_PROGID, "/f", check=True)
        before = prefix.snapshot()
        default_dir = prefix.local_win + "\\Programs\\Lumiplex"

        # 1. The older version, then this one over it.
        done = prefix.run(windows_path(older), "/S")
        expect(done.returncode == 0 and prefix.value(UNINSTALL_KEY, "DisplayVersion") == older_version
               and os.path.isfile(prefix.unix(default_dir + "\\" + OLD_ONLY)),
               "version %s installed silently into %s" % (older_version, default_dir))
        t0 = time.time()
        done = prefix.run(windows_path(setup), "/S")
        expect(done.returncode == 0, "version %s installed silently over it in %.1f s" % (VERSION, time.time() - t0))
        expect(not os.path.exists(prefix.unix(default_dir + "\\" + OLD_ONLY)), "the older version's files are gone")

        # 2. What it made.
        shortcut = check_installed(prefix, default_dir, stage)

        # 3. The installed program.
        answer = prefix.run(default_dir + "\\lumiplex.exe", "--version").stdout.decode("utf-8", "replace").strip()
        expect(answer == "lumiplex " + VERSION, "lumiplex.exe --version: %s" % answer)
        lists = tempfile.mkdtemp(prefix="lumiplex-lists.")
        show = os.path.join(lists, "show.ll")
        with open(show, "wb") as f:
            f.write(b"a" + b";1" * 100 + b"\r\n")
        opens_through_file_type(prefix, default_dir, show)

        # 4. The silent uninstall keeps the settings and the kept work.
        expect(prefix.values(SETTINGS_KEY) is not None, "the program keeps its settings in %s" % SETTINGS_KEY)
        recovery = prefix.unix(prefix.local_win + "\\lumiplex\\recovery")
        os.makedirs(recovery, exist_ok=True)
        kept = os.path.join(recovery, "work.ll")
        with open(kept, "wb") as f:
            f.write(b"b" + b";0" * 100 + b"\r\n")
        silent_uninstall(prefix, default_dir)
        check_removed(prefix, default_dir, shortcut)
        expect(prefix.values(SETTINGS_KEY) is not None and os.path.isfile(kept),
               "the settings and the kept work stay")
        # (Not offered back at the next start in what follows.)
        os.remove(kept)

        # 5. Into a folder with spaces; then everything goes.
        spaced_dir = prefix.user_win + "\\My Programs\\Laser Tools"
        # /D= comes last, unquoted, as NSIS wants it; cmd hands it on whole.
        done = prefix.run("cmd", "/c", "%s /S /D=%s" % (windows_path(setup), spaced_dir))
        expect(done.returncode == 0 and prefix.value(UNINSTALL_KEY, "InstallLocation") == spaced_dir,
               "installed silently into %s" % spaced_dir)
        spaced_show = os.path.join(lists, "my show.ll")
        shutil.copy(show, spaced_show)
        opens_through_file_type(prefix, spaced_dir, spaced_show)
        with open(kept, "wb") as f:
            f.write(b"b" + b";0" * 100 + b"\r\n")
        uninstall_in_its_window(prefix, spaced_dir)
        check_removed(prefix, spaced_dir, shortcut)
        expect(prefix.values(r"HKCU\Software\Lumiplex") is None and not os.path.exists(recovery),
               '"Also remove my settings": the settings and the kept work are gone')
        same_as_before(prefix, before, "uninstalled in its window")

        # 6. Silently, with /REMOVESETTINGS.
        done = prefix.run(windows_path(setup), "/S")
        expect(done.returncode == 0, "installed silently again")
        prefix.run("reg", "add", SETTINGS_KEY, "/v", "WindowSize", "/d", "@Size(900 650)", "/f", check=True)
        os.makedirs(recovery, exist_ok=True)
        with open(kept, "wb") as f:
            f.write(b"b" + b";0" * 100 + b"\r\n")
        silent_uninstall(prefix, default_dir, ["/REMOVESETTINGS"])
        check_removed(prefix, default_dir, shortcut)
        expect(prefix.values(r"HKCU\Software\Lumiplex") is None and not os.path.exists(recovery),
               "/REMOVESETTINGS: the settings and the kept work are gone")
        same_as_before(prefix, before, "/S /REMOVESETTINGS")
        shutil.rmtree(lists)
    finally:
        prefix.end()
    print("installer check under Wine: %.0f s; %s" % (time.time() - started,
                                                     "all good" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
