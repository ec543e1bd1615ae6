#!/usr/bin/env python3
"""scripts/aptsources.py on small apt configurations, given to apt as a user
gives one (APT_CONFIG): the private sources it prints for each, or its
one-line refusal."""

import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "aptsources.py")
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"
M = "http://mirror.example.org/pub/debian"  # a mirror under a path
S = "http://mirror.example.org/pub/debian-security"
C = "http://cache.example.org:3142/debian"
L = "http://local.example.org/debian-security"


def release():
    with open("/etc/os-release") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip("\"'")


R = release()

# The release by its alias, a cdrom, a suite and a component of no use, and
# a third party's entry.
ONE_LINE = f"""# the machine's sources
deb [arch=amd64 signed-by={KEYRING}] {M}/ stable main contrib
deb {M} stable-updates main   # updates
deb [signed-by={KEYRING}] {S} {R}-security main
deb {M} {R}-proposed-updates main
deb {M} {R} contrib
deb http://apt.example.org/tool nodistro main
deb cdrom:[Debian]/ {R} main
"""

# Both types, suites over two lines, a comment inside a stanza, a disabled
# stanza and one trusted without a key.
DEB822 = f"""Types: deb deb-src
# a comment inside the stanza
URIs: {C}
Suites: {R}
  {R}-updates
Components: main non-free-firmware
Signed-By: {KEYRING}

Types: deb
URIs: http://off.example.org/debian
Suites: {R}
Components: main
Enabled: no

Types: deb
URIs: {L}
Suites: {R}-security {R}-backports
Components: main
Trusted: yes
"""

KEY = """-----BEGIN PGP PUBLIC KEY BLOCK-----

mQINBGPL0BUBEADmW5NdOcHwb
=abcd
-----END PGP PUBLIC KEY BLOCK-----
"""
INLINE = f"""Types: deb
URIs: {M}
Suites: {R} {R}-security
Components: main
Signed-By:
""" + "".join(f" {line or '.'}\n" for line in KEY.splitlines())

THIRD_PARTY = """Types: deb
URIs: http://apt.example.org/node
Suites: nodistro
Components: main
"""

BOTH = {"sources.list": ONE_LINE, "sources.list.d/debian.sources": DEB822}
BOTH_SOURCES = [
    f"deb-src [signed-by={KEYRING}] {M} {R} main",
    f"deb-src {M} {R}-updates main",
    f"deb-src [signed-by={KEYRING}] {S} {R}-security main",
    f"deb-src [signed-by={KEYRING}] {C} {R} main",
    f"deb-src [signed-by={KEYRING}] {C} {R}-updates main",
    f"deb-src [trusted=yes] {L} {R}-security main",
    f"deb-src [trusted=yes] {L} {R}-backports main"]
NO_ENTRY = f"aptsources: the apt sources have no Debian entry for {R} (component main); add one"

# (name, files under the apt directory, arguments, expected lines, or None
# and the start of the one line on stderr)
CASES = [
    ("one-line and deb822", BOTH, ["deb-src"], BOTH_SOURCES, None),
    ("to another release", BOTH, ["deb", "--release", "forky"],
     [l.replace("deb-src", "deb").replace(f" {R}", " forky") for l in BOTH_SOURCES], None),
    ("mirror of the release itself", {"sources.list.d/0.list": f"deb {S} {R}-security main\n",
                                      "sources.list.d/1.sources": DEB822}, ["mirror"], [C], None),
    ("inline key", {"sources.list.d/debian.sources": INLINE}, ["deb-src", "--keydir", "{keys}"], [
        f"deb-src [signed-by={{keys}}/key1.asc] {M} {R} main",
        f"deb-src [signed-by={{keys}}/key1.asc] {M} {R}-security main"], None),
    ("inline key without a place for it", {"sources.list.d/debian.sources": INLINE}, ["deb-src"],
     None, "aptsources: {apt}/sources.list.d/debian.sources:1 has its key inline"),
    ("no Debian entry", {"sources.list": f"deb {S} {R}-security main\n# deb {M} {R} main\n",
                         "sources.list.d/node.sources": THIRD_PARTY,
                         "sources.list.d/off.sources": DEB822.replace("Types:", "Enabled: no\nTypes:")},
     ["mirror"], None, NO_ENTRY),
    ("an entry apt refuses", {"sources.list": f"deb [signed-by={KEYRING} {M} {R} main\n"}, ["mirror"],
     None, "aptsources: apt cannot read its sources: Malformed entry 1 in list file {apt}/sources.list"),
]


class AptSources(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        os.chmod(self.tmp, 0o755)
        self.apt = os.path.join(self.tmp, "apt")
        for d in ("apt/sources.list.d", "apt/apt.conf.d", "apt/preferences.d", "lists", "cache"):
            os.makedirs(os.path.join(self.tmp, d))
        self.config = os.path.join(self.tmp, "apt.conf")
        with open(self.config, "w") as f:
            f.write(f'Dir::Etc "{self.apt}";\nDir::State::lists "{self.tmp}/lists";\n'
                    f'Dir::Cache "{self.tmp}/cache";\n')

    def write(self, files):
        for name, text in files.items():
            with open(os.path.join(self.apt, name), "w") as f:
                f.write(text)

    def run_script(self, files, args, user=(), script=SCRIPT):
        self.write(files)
        keys = os.path.join(self.tmp, "keys")
        args = [a.replace("{keys}", keys) for a in args]
        env = dict(os.environ, APT_CONFIG=self.config)
        run = subprocess.run([*user, script, *args], capture_output=True, text=True, timeout=60, env=env)
        return run, keys

    def assert_refused(self, run, start):
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        self.assertTrue(run.stderr.startswith(start), run.stderr)

    def test_cases(self):
        for name, files, args, want, error in CASES:
            with self.subTest(name):
                for f in os.listdir(os.path.join(self.apt, "sources.list.d")):
                    os.remove(os.path.join(self.apt, "sources.list.d", f))
                if os.path.exists(os.path.join(self.apt, "sources.list")):
                    os.remove(os.path.join(self.apt, "sources.list"))
                run, keys = self.run_script(files, args)
                if want is not None:
                    self.assertEqual((run.returncode, run.stderr), (0, ""))
                    self.assertEqual(run.stdout.splitlines(), [w.replace("{keys}", keys) for w in want])
                else:
                    self.assert_refused(run, error.replace("{apt}", self.apt))

    def test_inline_key_saved(self):
        run, keys = self.run_script({"sources.list.d/debian.sources": INLINE},
                                    ["deb-src", "--keydir", "{keys}"])
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(keys, "key1.asc")) as f:
            self.assertEqual(f.read(), KEY)

    def test_unreadable_sources(self):
        # The Debian entry is in a file this user may not read: root reads
        # every file, so as root the script runs as nobody.
        user = ()
        if os.getuid() == 0:
            if not shutil.which("runuser"):
                self.skipTest("root without runuser")
            user = ("runuser", "-u", "nobody", "--")
        path = os.path.join(self.apt, "sources.list.d/debian.list")
        self.write({"sources.list.d/debian.list": f"deb {M} {R} main\n",
                    "sources.list.d/node.sources": THIRD_PARTY})
        os.chmod(path, 0o600 if user else 0)
        # A copy nobody may run: the checkout may lie in root's own home.
        script = shutil.copy(SCRIPT, self.tmp) if user else SCRIPT
        run, _ = self.run_script({}, ["mirror"], user, script)
        self.assert_refused(run, f"aptsources: this user may not read {path}, and the apt sources")


if __name__ == "__main__":
    unittest.main()
