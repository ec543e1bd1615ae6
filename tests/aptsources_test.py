#!/usr/bin/env python3
"""scripts/aptsources.py on small apt configurations: the private sources it
prints for each, or its one-line refusal."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "aptsources.py")
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"
M = "http://mirror.example.org/pub/debian"  # a mirror under a path
S = "http://mirror.example.org/pub/debian-security"

ONE_LINE = f"""# the machine's sources
deb [arch=amd64 signed-by={KEYRING}] {M}/ bookworm main contrib
deb [signed-by={KEYRING}] {M} bookworm-updates main   # updates
deb-src {M} bookworm main
deb [signed-by={KEYRING}] {S} bookworm-security main
deb {M} bookworm-proposed-updates main
deb http://apt.example.org/tool nodistro main
deb cdrom:[Debian 12]/ bookworm main
"""

DEB822 = f"""Types: deb deb-src
# a comment inside the stanza
URIs: {M} http://cache.example.org:3142/debian
Suites: bookworm
  bookworm-updates
Components: main non-free-firmware
Signed-By: {KEYRING}

Types: deb
URIs: {S}
Suites: bookworm-security
Components: main
Enabled: no

Types: deb
URIs: http://local.example.org/debian-security
Suites: bookworm-security bookworm-backports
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
Suites: bookworm bookworm-security
Components: main
Signed-By:
""" + "".join(f" {line or '.'}\n" for line in KEY.splitlines())

THIRD_PARTY = """Types: deb
URIs: http://apt.example.org/node
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/node.gpg
"""

# (name, files under etc/apt, arguments, expected lines, or None and the
# start of the one line on stderr)
CASES = [
    ("one-line deb-src", {"sources.list": ONE_LINE}, ["deb-src"], [
        f"deb-src [signed-by={KEYRING}] {M} bookworm main",
        f"deb-src [signed-by={KEYRING}] {M} bookworm-updates main",
        f"deb-src [signed-by={KEYRING}] {S} bookworm-security main"], None),
    ("one-line without keys", {"sources.list.d/a.list": f"deb {M} bookworm main\ndeb {S} bookworm-security main\n"},
     ["deb-src"], [f"deb-src {M} bookworm main", f"deb-src {S} bookworm-security main"], None),
    ("one-line to another release", {"sources.list": ONE_LINE}, ["deb", "--release", "trixie"], [
        f"deb [signed-by={KEYRING}] {M} trixie main",
        f"deb [signed-by={KEYRING}] {M} trixie-updates main",
        f"deb [signed-by={KEYRING}] {S} trixie-security main"], None),
    ("deb822 with a disabled stanza", {"sources.list.d/debian.sources": DEB822,
                                       "sources.list.d/node.sources": THIRD_PARTY},
     ["deb-src", "--release", "trixie"], [
        f"deb-src [signed-by={KEYRING}] {M} trixie main",
        f"deb-src [signed-by={KEYRING}] {M} trixie-updates main",
        f"deb-src [signed-by={KEYRING}] http://cache.example.org:3142/debian trixie main",
        f"deb-src [signed-by={KEYRING}] http://cache.example.org:3142/debian trixie-updates main",
        "deb-src [trusted=yes] http://local.example.org/debian-security trixie-security main",
        "deb-src [trusted=yes] http://local.example.org/debian-security trixie-backports main"], None),
    ("mirror of the release itself", {"sources.list.d/0.list": f"deb {S} bookworm-security main\n",
                                      "sources.list.d/1.list": f"deb {M} bookworm main\n"},
     ["mirror"], [M], None),
    ("mirror from deb822", {"sources.list.d/debian.sources": DEB822}, ["mirror"], [M], None),
    ("inline key", {"sources.list.d/debian.sources": INLINE}, ["deb-src", "--keydir", "{keys}"], [
        f"deb-src [signed-by={{keys}}/key1.asc] {M} bookworm main",
        f"deb-src [signed-by={{keys}}/key1.asc] {M} bookworm-security main"], None),
    ("inline key without a place for it", {"sources.list.d/debian.sources": INLINE}, ["deb-src"],
     None, "aptsources: /etc/apt/sources.list.d/debian.sources stanza 1 has its key inline"),
    ("only third-party", {"sources.list.d/node.sources": THIRD_PARTY}, ["deb-src"],
     None, "aptsources: no usable Debian entry for bookworm"),
    ("only security", {"sources.list": f"deb {S} bookworm-security main\n"}, ["mirror"],
     None, "aptsources: no usable Debian entry for bookworm"),
    ("disabled and commented out", {"sources.list": f"# deb {M} bookworm main\n",
                                    "sources.list.d/d.sources": DEB822.replace("Types:", "Enabled: no\nTypes:")},
     ["deb-src"], None, "aptsources: no usable Debian entry for bookworm"),
    ("contrib only", {"sources.list": f"deb {M} bookworm contrib\n"}, ["deb-src"],
     None, "aptsources: no usable Debian entry for bookworm"),
    ("nothing at all", {}, ["mirror"], None, "aptsources: no usable Debian entry for bookworm"),
]


class AptSources(unittest.TestCase):
    def run_case(self, files, args, release="bookworm"):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        os.makedirs(os.path.join(root.name, "etc/apt/sources.list.d"))
        if release:
            with open(os.path.join(root.name, "etc/os-release"), "w") as f:
                f.write(f'ID=debian\nVERSION_CODENAME="{release}"\n')
        for name, text in files.items():
            with open(os.path.join(root.name, "etc/apt", name), "w") as f:
                f.write(text)
        keys = os.path.join(root.name, "keys")
        args = [a.replace("{keys}", keys) for a in args]
        run = subprocess.run([sys.executable, SCRIPT, *args, "--root", root.name],
                             capture_output=True, text=True, timeout=60)
        return run, keys

    def test_cases(self):
        for name, files, args, want, error in CASES:
            with self.subTest(name):
                run, keys = self.run_case(files, args)
                if want is not None:
                    self.assertEqual((run.returncode, run.stderr), (0, ""))
                    self.assertEqual(run.stdout.splitlines(), [w.replace("{keys}", keys) for w in want])
                else:
                    self.assertEqual(run.returncode, 1)
                    self.assertEqual(run.stdout, "")
                    self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                    self.assertTrue(run.stderr.startswith(error), run.stderr)

    def test_inline_key_saved(self):
        run, keys = self.run_case({"sources.list.d/debian.sources": INLINE},
                                  ["deb-src", "--keydir", "{keys}"])
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(keys, "key1.asc")) as f:
            self.assertEqual(f.read(), KEY)

    def test_release_unknown(self):
        run, _ = self.run_case({"sources.list": f"deb {M} bookworm main\n"}, ["mirror"], release=None)
        self.assertEqual(run.returncode, 1)
        self.assertIn("no VERSION_CODENAME", run.stderr)


if __name__ == "__main__":
    unittest.main()
