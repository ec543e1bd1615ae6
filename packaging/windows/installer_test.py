"""The Windows packages under Wine, in a fresh Windows: the zip holds the
program, its licence and its readme; the installer, run silently, puts the
same files into Program Files, adds the Start menu entry and the entry in
the list of installed programs; the installed program opens its window and
ends with status 0 on Alt+F4; the silent uninstaller then leaves nothing of
Grainpit behind. While the program runs, the installer and the
uninstaller, silent or asked, change nothing and end with status 2; asked,
they go on once it is closed. Uninstall.exe, run as users run it, says so
too, and starts Remove.exe, the uninstaller proper, once it is closed.
    PYTHONPATH=tests python3 packaging/windows/installer_test.py CPACK CPACKCONFIG WINEPREFIX
WINEPREFIX is the build's set-up prefix, which each test copies.
"""

import os
import shutil
import subprocess
import contextlib
import hashlib
import itertools
import tempfile
import time
import unittest
import zipfile

from drive import harness as h

FILES = {"grainpit.exe", "LICENSE.txt", "README.txt"}
UNINSTALLERS = {"Uninstall.exe", "Remove.exe"}
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Grainpit"
PROGRAM = r"C:\Program Files\Grainpit\grainpit.exe"
UNINSTALLER = r"C:\Program Files\Grainpit\Uninstall.exe"
# Where the tests of a running program install it: the uninstaller runs in
# place, and so reports its status, only when its folder ends its command
# line unquoted, which Wine's own quoting of a path with a space prevents.
FOLDER = r"C:\Games\Grainpit"
OLD = "0.9.0"  # the version installed first, to install over


class InstallerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="grainpit-installer-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.prefix = os.path.join(self.tmp, "wine")
        # Wine mirrors the Start menu into the Linux desktop's menus: keep
        # that in here, out of the user's own.
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WINEPREFIX=self.prefix, WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all",
                        XDG_DATA_HOME=self.tmp, XDG_CONFIG_HOME=self.tmp)
        self.addCleanup(self.wine, "wineserver", "-k")
        # A copy of the build's set-up prefix is a Windows as fresh as a first
        # start's, without its 10 s: hard links, but the registry, which Wine
        # rewrites, is copied.
        template = h.HELPERS[1]
        shutil.copytree(template, self.prefix, symlinks=True, copy_function=os.link)
        for name in os.listdir(template):
            if name.endswith(".reg"):
                os.remove(os.path.join(self.prefix, name))
                shutil.copy2(os.path.join(template, name), self.prefix)

    def cpack(self, generators, *defines):
        cpack, config = h.PROGRAM[-1], h.HELPERS[0]
        built = subprocess.run([cpack, "-G", generators, "--config", config, "-B", self.tmp,
                                *(a for d in defines for a in ("-D", d))],
                               capture_output=True, text=True, timeout=300)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)

    def wine(self, *argv, check=False):
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=120)
        if check:
            self.assertEqual(done.returncode, 0, f"{argv}: {done.stdout}{done.stderr}")
        return done

    def settle(self):
        """Waits until every Wine process of the prefix has ended, and with
        them the server, which then has written the registry files."""
        self.wine("wineserver", "--wait")

    def drive(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def launch(self, program):
        return ["env", *(f"{k}={self.env[k]}" for k in ("WINEPREFIX", "WINEDLLOVERRIDES", "WINEDEBUG")),
                "wine", program]

    @contextlib.contextmanager
    def running(self):
        """Grainpit started from FOLDER in a session of its own, whose display
        the installers meanwhile use."""
        with h.Session(program=self.launch(FOLDER + r"\grainpit.exe")) as s:
            self.env["DISPLAY"] = s.env["DISPLAY"]
            try:
                yield s
            finally:
                del self.env["DISPLAY"]

    def installed(self):
        """What is installed in FOLDER: the files there and in the Start menu
        with their contents, and the version its uninstall entry names."""
        files = {}
        for folder in (self.drive("Games", "Grainpit"), self.drive(
                "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Grainpit")):
            for name in os.listdir(folder) if os.path.isdir(folder) else []:
                with open(os.path.join(folder, name), "rb") as f:
                    files[name] = hashlib.sha256(f.read()).hexdigest()
        entry = self.wine("wine", "reg", "query", UNINSTALL_KEY, "/v", "DisplayVersion").stdout.split()
        return files, entry[-1] if "DisplayVersion" in entry else None

    def windows(self, s, title):
        # Only the windows the window manager has shown: one it has yet to
        # show takes the focus when it does, so that keys meant for the
        # program's window (closing it while the installer asks) would go
        # to the installer's question instead.
        return s.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title], check=False).split()

    def ask(self, s, argv, title, answer, before=lambda: None, pages=True):
        """Runs an installer or uninstaller with its window in session s and
        steps through its pages (if it has any before it asks) until it says
        that Grainpit runs; then calls before() and answers (Escape: Cancel,
        Return: Retry). Returns its status once it has ended."""
        run = subprocess.Popen(["wine", *argv], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(run.kill)
        windows = lambda: self.windows(s, title)
        main = h.poll(lambda: (windows() or [None])[0], f"the {title} window")
        # The buttons: I Agree, Next, Install, Uninstall; Finish, Close.
        box = self.press(s, main, ["alt+a", "alt+n", "alt+i", "alt+u"],
                         lambda: [w for w in windows() if w != main], f"{title} to ask")[0] if pages else main
        before()
        s.xdo("windowactivate", "--sync", box)
        s.xdo("key", answer)
        if not pages:
            return run.wait(timeout=h.TIMEOUT)
        def gone():
            # A search can miss a window while another one ends.
            if run.poll() is None or windows():
                return False
            time.sleep(0.5)
            return not windows()

        # Cancelled, its last page has the focus on Cancel.
        self.press(s, main, ["Return"] if answer == "Escape" else ["alt+f", "alt+c"],
                   gone, f"{title} to end")
        return run.returncode

    def close(self, s):
        s.activate(s.wid)
        s.xdo("key", "alt+F4")
        self.assertEqual(s.wait_exit(), 0)

    def press(self, s, wid, keys, done, what):
        """Presses keys in turn in window wid until done() holds; returns that."""
        deadline = time.monotonic() + 4 * h.TIMEOUT
        for key in itertools.cycle(keys):
            found = done()
            if found:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"waited {4 * h.TIMEOUT:.0f} s for {what}")
            s.run(["xdotool", "windowactivate", wid, "key", key], check=False)
            time.sleep(0.5)

    def test_zip_install_run_uninstall(self):
        self.cpack("ZIP;NSIS")
        with zipfile.ZipFile(os.path.join(self.tmp, "grainpit-1.0.0-win64.zip")) as z:
            self.assertEqual(set(z.namelist()), {"grainpit-1.0.0-win64/" + f for f in FILES})

        self.wine("wine", os.path.join(self.tmp, "grainpit-1.0.0-win64.exe"), "/S", check=True)
        self.settle()

        folder = self.drive("Program Files", "Grainpit")
        self.assertEqual(set(os.listdir(folder)), FILES | UNINSTALLERS)
        for name, target in (("Grainpit.lnk", PROGRAM), ("Uninstall.lnk", UNINSTALLER)):
            link = self.drive("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Grainpit", name)
            with open(link, "rb") as f:
                data = f.read()
            self.assertIn(target.rsplit("\\", 1)[1].encode("utf-16-le"), data, name)
            # The whole path it starts, as the link stores it: the installed
            # program, not a file of that name elsewhere.
            self.assertIn(b"\0" + target.encode() + b"\0", data, name)
        entry = self.wine("wine", "reg", "query", UNINSTALL_KEY, check=True).stdout
        values = dict(line.split(None, 2)[::2] for line in entry.splitlines() if "REG_" in line)
        self.assertEqual(values.get("DisplayName"), "Grainpit")
        self.assertEqual(values.get("DisplayVersion"), "1.0.0")
        self.assertEqual(values.get("Publisher"), "Grainpit developers")
        self.assertEqual(values.get("DisplayIcon"), PROGRAM)
        self.assertEqual(values.get("UninstallString"), f'"{UNINSTALLER}"')

        with h.Session(program=self.launch(PROGRAM)) as s:
            self.assertEqual(s.geometry(), (1280 // 2 - 256, 1024 // 2 - 256, 512, 512))
            self.assertEqual(s.grab().diff(h.pointer(0, 0, h.GREY)), [])
            s.activate(s.wid)
            s.xdo("key", "alt+F4")
            self.assertEqual(s.wait_exit(), 0)
        self.settle()

        self.wine("wine", UNINSTALLER, "/S", check=True)
        self.settle()  # the uninstaller proper ends in the background
        left = [os.path.join(d, n) for d, dirs, files in os.walk(self.drive())
                for n in dirs + files if "grainpit" in n.lower()]
        self.assertEqual(left, [])
        self.assertNotEqual(self.wine("wine", "reg", "query", UNINSTALL_KEY).returncode, 0)
        # Wine's own record of the menu files it mirrored goes at its next
        # start; everything else in the registry must be free of Grainpit.
        for name in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix, name), encoding="utf-8", errors="replace") as f:
                keys = f.read().split("\n[")
            self.assertEqual([k.splitlines()[0] for k in keys
                              if "grainpit" in k.lower() and not k.startswith("Software\\\\Wine\\\\MenuFiles")],
                             [], name)

    def test_running_program(self):
        self.cpack("NSIS")
        self.cpack("NSIS", f"CPACK_PACKAGE_VERSION={OLD}", f"CPACK_PACKAGE_FILE_NAME=grainpit-{OLD}-win64")
        old, new = (os.path.join(self.tmp, f"grainpit-{v}-win64.exe") for v in (OLD, "1.0.0"))
        uninstaller, remover = (FOLDER + "\\" + n for n in ("Uninstall.exe", "Remove.exe"))
        self.wine("wine", old, "/S", "/D=" + FOLDER, check=True)
        self.settle()
        before = self.installed()
        self.assertEqual((set(before[0]), before[1]),
                         (FILES | UNINSTALLERS | {"Grainpit.lnk", "Uninstall.lnk"}, OLD))

        with self.running() as s:
            # In place (_?=), the uninstaller proper's status is its own.
            cases = [
                ("silent uninstall", lambda: self.wine("wine", uninstaller, "/S").returncode),
                ("silent uninstall in place", lambda: self.wine("wine", remover, "/S", "_?=" + FOLDER).returncode),
                ("silent install over it", lambda: self.wine("wine", new, "/S", "/D=" + FOLDER).returncode),
                ("silent install elsewhere", lambda: self.wine("wine", new, "/S").returncode),
                ("uninstall, cancelled", lambda: self.ask(s, [uninstaller], "Grainpit Uninstall", "Escape",
                                                          pages=False)),
                ("uninstall in place, cancelled", lambda: self.ask(s, [remover, "_?=" + FOLDER],
                                                                   "Grainpit Uninstall", "Escape")),
                ("install over it, cancelled", lambda: self.ask(s, [new, "/D=" + FOLDER],
                                                                "Grainpit Setup", "Escape")),
            ]
            for name, run in cases:
                with self.subTest(name):
                    self.assertEqual(run(), 2)
                    self.assertEqual(self.installed(), before)
                    self.assertFalse(os.path.exists(self.drive("Program Files", "Grainpit")))

            # Asked, it goes on once the program is closed.
            self.assertEqual(self.ask(s, [new, "/D=" + FOLDER], "Grainpit Setup", "Return",
                                      lambda: self.close(s)), 0)
        self.settle()
        after = self.installed()
        self.assertEqual((set(after[0]), after[1]), (set(before[0]), "1.0.0"))

        # Retried once the program is closed, Uninstall.exe starts the
        # uninstaller proper, which asks as usual, and ends with status 0.
        with self.running() as s:
            self.assertEqual(self.ask(s, [uninstaller], "Grainpit Uninstall", "Return",
                                      lambda: self.close(s), pages=False), 0)
            main = h.poll(lambda: (self.windows(s, "Grainpit Uninstall") or [None])[0],
                          "the uninstaller proper's window")
            self.press(s, main, ["alt+u", "alt+c"], lambda: not self.windows(s, "Grainpit Uninstall")
                       and not os.path.exists(self.drive("Games", "Grainpit")), "the uninstaller to end")
        self.settle()
        self.assertEqual(self.installed(), ({}, None))

        # Closed, the silent installer replaces an older installation.
        self.wine("wine", old, "/S", "/D=" + FOLDER, check=True)
        self.wine("wine", new, "/S", "/D=" + FOLDER, check=True)
        self.settle()
        files, version = self.installed()
        self.assertEqual((set(files), version), (set(after[0]), "1.0.0"))

        # Closed, the silent Uninstall.exe removes everything, in the
        # background once it has ended.
        self.assertEqual(self.wine("wine", uninstaller, "/S").returncode, 0)
        self.settle()
        self.assertEqual(self.installed(), ({}, None))
        self.assertFalse(os.path.exists(self.drive("Games", "Grainpit")))


if __name__ == "__main__":
    h.main()
