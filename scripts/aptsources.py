#!/usr/bin/env python3
"""Derives private apt sources from the machine's own apt configuration,
which it only reads: the Debian archive the machine installs from (its
mirror, proxy or local copy), with the same keys.

  aptsources.py deb-src [--release CODENAME] [--keydir DIR] [--root DIR]
  aptsources.py deb [--release CODENAME] [--keydir DIR] [--root DIR]
  aptsources.py mirror [--root DIR]

deb-src and deb print one-line entries for the machine's Debian suites (its
release and that release's -updates, -security and -backports, component
main), mapped to CODENAME's suites when it is given. mirror prints the URI
of the entry for the release itself. A key written inline in a .sources
file is saved into --keydir, since a one-line entry can only name a file.
"""

import argparse
import glob
import os
import re
import sys

SUFFIXES = ("", "-updates", "-security", "-backports")
FALSE = {"no", "false", "off", "without", "disable"}


class Entry:
    def __init__(self, types, uris, suites, comps, opts, where):
        self.types = types
        self.uris = uris
        self.suites = suites
        self.comps = comps
        self.opts = opts  # lower-case option name -> value as written
        self.where = where


class Failure(Exception):
    pass


def one_line(text, where):
    """Entries of a sources.list file: type [options] uri suite comp..."""
    entries = []
    for n, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        opts = {}
        m = re.match(r"(\S+)\s+\[([^\]]*)\]\s*(.*)", line)
        if m:
            kind, inner, rest = m.groups()
            for opt in inner.split():
                key, _, value = opt.partition("=")
                opts[key.lower()] = value
        else:
            kind, _, rest = line.partition(" ")
        words = rest.split()
        if len(words) < 2:
            continue
        entries.append(Entry([kind], [words[0]], [words[1]], words[2:], opts,
                             f"{where}:{n}"))
    return entries


def stanzas(text):
    """The stanzas of a deb822 file as lists of (field, value) pairs; a
    value's continuation lines keep their line breaks."""
    stanza, result = [], []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if stanza:
                result.append(stanza)
            stanza = []
        elif line[0] in " \t" and stanza:
            field, value = stanza[-1]
            stanza[-1] = (field, value + "\n" + line.strip())
        else:
            field, _, value = line.partition(":")
            stanza.append((field.strip().lower(), value.strip()))
    if stanza:
        result.append(stanza)
    return result


def key_block(value):
    """An inline key as the armoured text it stands for ('.' is an empty line)."""
    lines = ["" if l == "." else l for l in value.split("\n")]
    return "\n".join(lines).strip("\n") + "\n"


def deb822(text, where):
    entries = []
    for i, stanza in enumerate(stanzas(text), 1):
        fields = dict(stanza)
        if fields.get("enabled", "yes").lower() in FALSE:
            continue
        opts = {}
        signed = fields.get("signed-by", "")
        if "BEGIN PGP" in signed:
            opts["signed-by"] = key_block(signed)
        elif signed:
            opts["signed-by"] = ",".join(signed.split())
        if fields.get("trusted", "").lower() == "yes":
            opts["trusted"] = "yes"
        entries.append(Entry(fields.get("types", "").split(), fields.get("uris", "").split(),
                             fields.get("suites", "").split(), fields.get("components", "").split(),
                             opts, f"{where} stanza {i}"))
    return entries


def read_entries(root):
    apt = os.path.join(root, "etc/apt")
    entries = []
    files = [os.path.join(apt, "sources.list")]
    files += sorted(glob.glob(os.path.join(apt, "sources.list.d/*.list")))
    files += sorted(glob.glob(os.path.join(apt, "sources.list.d/*.sources")))
    for path in files:
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        where = "/" + os.path.relpath(path, root)
        parse = deb822 if path.endswith(".sources") else one_line
        entries += parse(text, where)
    return entries


def codename(root):
    path = os.path.join(root, "etc/os-release")
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "VERSION_CODENAME" and value.strip("\"'"):
                    return value.strip("\"'")
    except OSError:
        pass
    raise Failure(f"no VERSION_CODENAME in {path}: cannot tell which suites are this release's")


def debian(entries, release):
    """(uri, suite, options) of the machine's Debian deb entries, in order."""
    wanted = {release + s for s in SUFFIXES}
    found = []
    for e in entries:
        if "deb" not in e.types or "main" not in e.comps:
            continue
        for uri in e.uris:
            if uri.startswith("cdrom:"):
                continue  # only apt-cdrom can read those
            uri = uri.rstrip("/")
            for suite in e.suites:
                item = (uri, suite, e.opts, e.where)
                if suite in wanted and item[:2] not in [f[:2] for f in found]:
                    found.append(item)
    if not any(suite == release for _, suite, _, _ in found):
        raise Failure(f"no usable Debian entry for {release} (component main) in the apt sources; "
                      f"add one for this release's main archive, e.g. the line "
                      f"'deb URI {release} main' to /etc/apt/sources.list, "
                      f"where URI is the Debian mirror this machine uses")
    return found


def options(opts, where, keydir, saved):
    """The [options] part of a one-line entry: the machine's key and trust."""
    words = []
    key = opts.get("signed-by")
    if key and "\n" in key:
        if not keydir:
            raise Failure(f"{where} has its key inline; give --keydir DIR to save it to a file")
        if key not in saved:
            os.makedirs(keydir, exist_ok=True)
            path = os.path.join(os.path.abspath(keydir), f"key{len(saved) + 1}.asc")
            with open(path, "w", encoding="utf-8") as f:
                f.write(key)
            os.chmod(path, 0o644)
            saved[key] = path
        key = saved[key]
    if key:
        words.append("signed-by=" + key)
    if opts.get("trusted") == "yes":
        words.append("trusted=yes")
    return f"[{' '.join(words)}] " if words else ""


def lines(kind, found, release, target, keydir):
    saved, out = {}, []
    for uri, suite, opts, where in found:
        if target:
            suite = target + suite[len(release):]
        line = f"{kind} {options(opts, where, keydir, saved)}{uri} {suite} main"
        if line not in out:
            out.append(line)
    return out


def main(argv):
    p = argparse.ArgumentParser(prog="aptsources.py", description=__doc__.split("\n\n")[0])
    p.add_argument("command", choices=["deb-src", "deb", "mirror"])
    p.add_argument("--release", help="map the suites to this release's")
    p.add_argument("--keydir", help="where keys written inline are saved")
    p.add_argument("--root", default="/", help="read the configuration under DIR")
    args = p.parse_args(argv)
    try:
        release = codename(args.root)
        found = debian(read_entries(args.root), release)
        if args.command == "mirror":
            print(next(uri for uri, suite, _, _ in found if suite == release))
        else:
            print("\n".join(lines(args.command, found, release, args.release, args.keydir)))
    except Failure as e:
        print(f"aptsources: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
