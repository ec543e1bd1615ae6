#!/usr/bin/env python3
"""Derives private apt sources from the Debian entries of the machine's own
apt sources, as apt itself lists them (apt-get indextargets): the archive the
machine installs from (its mirror, proxy or local copy), with the same keys.

  aptsources.py deb-src [--release CODENAME] [--keydir DIR]
  aptsources.py deb [--release CODENAME] [--keydir DIR]
  aptsources.py mirror

deb-src and deb print one-line entries for the machine's Debian suites (its
release and that release's -updates, -security and -backports, component
main), named by the machine's codename even where the sources name them by
an alias (stable, oldstable...), or mapped to CODENAME's suites when it is
given. mirror prints the URI of the entry for the release itself. A key
written inline in a .sources file is saved into --keydir, since a one-line
entry can only name a file. apt reads its configuration as it always does
(APT_CONFIG, /etc/apt).
"""

import argparse
import os
import subprocess
import sys

SUFFIXES = ("", "-updates", "-security", "-backports")
# What a Debian release is called while it is one of these.
ALIASES = ("stable", "oldstable", "oldoldstable", "testing")
FORMAT = "\t".join(["$(TARGET_OF)", "$(REPO_URI)", "$(RELEASE)", "$(COMPONENT)", "$(SOURCESENTRY)"])


class Failure(Exception):
    pass


def listed():
    """(type, uri, suite, component, file:entry) of every index apt would
    fetch, and the sources files apt could not read."""
    try:
        run = subprocess.run(["apt-get", "indextargets", "--no-release-info", "--format", FORMAT],
                             capture_output=True, text=True)
    except OSError as e:
        raise Failure(f"cannot run apt-get: {e.strerror}")
    errors = [l[3:] for l in run.stderr.splitlines() if l.startswith("E: ")]
    if run.returncode or errors:
        raise Failure("apt cannot read its sources: " + (errors[0] if errors else run.stderr.strip()))
    unread = [l[len("W: Unable to read "):].partition(" - ")[0]
              for l in run.stderr.splitlines() if l.startswith("W: Unable to read ")]
    unread = [path for path in unread if path.endswith((".list", ".sources"))]
    rows = [tuple(l.split("\t")) for l in run.stdout.splitlines()]
    return [r for r in rows if len(r) == 5], unread


def codename():
    path = "/etc/os-release"
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "VERSION_CODENAME" and value.strip("\"'"):
                    return value.strip("\"'")
    except OSError:
        pass
    raise Failure(f"no VERSION_CODENAME in {path}: cannot tell which suites are this release's")


def suffix(suite, release):
    """The suffix of a suite of release (by name or alias), or None."""
    for s in SUFFIXES:
        if suite.endswith(s) and suite[:len(suite) - len(s)] in (release, *ALIASES):
            return s
    return None


def debian(rows, unread, release):
    """(uri, suffix, where) of the machine's Debian entries, in apt's order."""
    found = []
    for kind, uri, suite, comp, where in rows:
        s = suffix(suite, release)
        if kind not in ("deb", "deb-src") or comp != "main" or uri.startswith("cdrom:") or s is None:
            continue
        item = (uri.rstrip("/"), s, where)
        if item[:2] not in [f[:2] for f in found]:
            found.append(item)
    if not any(s == "" for _, s, _ in found):
        if unread:
            raise Failure(f"this user may not read {unread[0]}, and the apt sources it may read have "
                          f"no Debian entry for {release} (component main); run this as a user who "
                          f"may read it (root), or make it readable")
        raise Failure(f"the apt sources have no Debian entry for {release} (component main); "
                      f"add one for this release's main archive, e.g. the line "
                      f"'deb URI {release} main' to /etc/apt/sources.list, "
                      f"where URI is the Debian mirror this machine uses")
    return found



def stanzas(text):
    """The stanzas of a deb822 file as dicts (field in lower case); a
    value's continuation lines keep their line breaks."""
    result, fields, last = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                result.append(fields)
            fields, last = {}, None
        elif line[0] in " \t" and last:
            fields[last] += "\n" + line.strip()
        else:
            last, _, value = line.partition(":")
            last = last.strip().lower()
            fields[last] = value.strip()
    return result


def entry_keys(where):
    """signed-by and trusted of the entry apt names as FILE:N: line N of a
    one-line file, stanza N of a .sources file."""
    path, _, n = where.rpartition(":")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        raise Failure(f"may not read {path}: {e.strerror}")
    if path.endswith(".sources"):
        fields = stanzas(text)[int(n) - 1]
        signed = fields.get("signed-by", "")
        if "BEGIN PGP" not in signed:
            signed = ",".join(signed.split())
        return signed, fields.get("trusted", "").lower() == "yes"
    line = text.splitlines()[int(n) - 1]
    inner = line.partition("[")[2].partition("]")[0] if "[" in line.split("#")[0] else ""
    opts = dict(o.partition("=")[::2] for o in inner.split())
    return opts.get("signed-by", ""), opts.get("trusted", "").lower() == "yes"


def key_file(key, keydir, where, saved):
    """The file a key written inline is saved to."""
    if not keydir:
        raise Failure(f"{where} has its key inline; give --keydir DIR to save it to a file")
    if key not in saved:
        os.makedirs(keydir, exist_ok=True)
        path = os.path.join(os.path.abspath(keydir), f"key{len(saved) + 1}.asc")
        lines = ["" if l == "." else l for l in key.split("\n")]
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines).strip("\n") + "\n")
        os.chmod(path, 0o644)
        saved[key] = path
    return saved[key]


def lines(kind, found, suite, keydir):
    """One-line entries of kind for the entries found, in suite's suites."""
    saved, out = {}, []
    for uri, s, where in found:
        signed, trusted = entry_keys(where)
        if "\n" in signed:
            signed = key_file(signed, keydir, where, saved)
        words = ([f"signed-by={signed}"] if signed else []) + (["trusted=yes"] if trusted else [])
        opts = f"[{' '.join(words)}] " if words else ""
        line = f"{kind} {opts}{uri} {suite}{s} main"
        if line not in out:
            out.append(line)
    return out


def main(argv):
    p = argparse.ArgumentParser(prog="aptsources.py", description=__doc__.split("\n\n")[0])
    p.add_argument("command", choices=["deb-src", "deb", "mirror"])
    p.add_argument("--release", help="map the suites to this release's")
    p.add_argument("--keydir", help="where keys written inline are saved")
    args = p.parse_args(argv)
    try:
        release = codename()
        found = debian(*listed(), release)
        if args.command == "mirror":
            print(next(uri for uri, s, _ in found if s == ""))
        else:
            print("\n".join(lines(args.command, found, args.release or release, args.keydir)))
    except Failure as e:
        print(f"aptsources: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
