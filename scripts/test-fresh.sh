#!/usr/bin/env bash
# Tries the README's set-up as a newcomer on a freshly installed Debian: a
# minimal root of that release (debootstrap --variant=minbase) in which
# nothing of the project is installed, git installed there, this repository
# cloned into it, then, as root in that root, the README's run command
# against a display of this machine (its window must show; it is then closed
# as a window manager closes it) and the README's test command, exactly as
# written. One line per step with its time, then the test command's summary.
#   scripts/test-fresh.sh [--arch arm64] 12|13 [BRANCH]
# BRANCH (default main) is the branch of this repository that is cloned.
# With --arch arm64 the root is Debian's arm64 release, as on a Raspberry Pi,
# its programs run here under emulation (qemu-user-static, registered with
# the kernel for the run where it is not already); there the run command
# alone is tried, as the test command would take hours.
# The release's base and the packages the root downloads are kept in
# ~/.cache/grainpit/fresh/, so a second run fetches them no more; the root
# itself is made anew each time and removed at the end. The mirror is the
# one this machine's apt sources name. Needs root (or sudo).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=""
if [ "${1:-}" = --arch ]; then
  arch=${2:-}
  shift 2 || true
fi
case "$arch:${1:-}" in
  :12 | arm64:12) codename=bookworm ;;
  :13 | arm64:13) codename=trixie ;;
  *) echo "usage: scripts/test-fresh.sh [--arch arm64] 12|13 [BRANCH]" >&2; exit 2 ;;
esac
branch=${2:-main}
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null ||
    { echo "test-fresh: needs root: run it as root, or install sudo and run it with sudo" >&2; exit 1; }
  exec sudo "$0" ${arch:+--arch "$arch"} "$@"
fi
"$here/setup.sh" fresh
repo=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir)
git -C "$repo" rev-parse --verify -q "refs/heads/$branch" >/dev/null ||
  { echo "test-fresh: no branch '$branch' in $repo" >&2; exit 2; }
mirror=$("$here/aptsources.py" mirror)
sources=$("$here/aptsources.py" deb --release "$codename")

cache=${XDG_CACHE_HOME:-$HOME/.cache}/grainpit/fresh/$codename${arch:+-$arch}
mkdir -p "$cache/archives/partial" "$cache/lists/partial"
# One run at a time, whatever the release: a root keeps the X servers' lock
# files in its own /tmp but shares this machine's X sockets, so the window
# tests of two roots took the same display numbers and failed.
exec 8>"${cache%/*}/lock"
flock -n 8 || { echo "test-fresh: another run holds ${cache%/*}/lock; one run at a time" >&2; exit 1; }

work=$(mktemp -d /var/tmp/grainpit-fresh.XXXXXX)
root=$work/root
log=$work/log
# The steps run in subshells; what they mount and start is listed in files,
# last first, for the cleanup.
cleanup() {
  local status=$? pid m
  trap - EXIT INT TERM HUP
  # Whatever still runs inside the root (a build, the program, a test's X
  # server) is stopped before its mounts go.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
  done
  # The window manager before the X server, which it would outlive only to
  # complain that the server went away.
  for pid in $(tac "$work/pids" 2>/dev/null); do
    kill -TERM "$pid" 2>/dev/null && sleep 0.2
  done
  for entry in $(cat "$work/binfmts" 2>/dev/null); do
    echo -1 >"$entry" || echo "test-fresh: could not remove $entry" >&2
  done
  for m in $(tac "$work/mounts" 2>/dev/null); do
    umount "$m" 2>/dev/null || umount -l "$m" || echo "test-fresh: could not unmount $m" >&2
  done
  if [ "$status" -ne 0 ] && [ -f "$log" ]; then
    cp "$log" "$cache/last.log"
    echo "test-fresh: failed (status $status); the end of its log, kept in $cache/last.log:"
    tail -n 40 "$cache/last.log"
  fi
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Runs a step, stopping at its first failing command, with its output in
# the log, and says how long it took.
step() {
  local what=$1 start=$SECONDS status=0
  shift
  echo "== $what" >>"$log"
  # Not in a condition: there bash would ignore the subshell's set -e.
  set +e
  (set -e; "$@") >>"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    echo "$what: failed after $((SECONDS - start)) s"
    return "$status"
  fi
  echo "$what: $((SECONDS - start)) s"
}
mount_in() {  # mount_in TARGET MOUNT-ARGS...: mounts and keeps it for cleanup
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  echo "$target" >>"$work/mounts"
  # Mounts below it stay in the root and never reach the host's tree.
  mount --make-rprivate "$target"
}
# A login shell for root in the root, in its home, with only what such a
# shell has.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
    TERM="${TERM:-xterm}" DISPLAY="$DISPLAY" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -l -c "cd && $1"
}

# The kernel runs another processor's programs through the emulator that
# qemu-user-static registers with it, where something registers it (systemd
# does at boot); else it is registered here for this run, with the emulator
# opened now (flag F), so that it need not be inside the root.
emulator() {
  local dir=/proc/sys/fs/binfmt_misc
  [ -e "$dir/register" ] || mount_in "$dir" -t binfmt_misc binfmt_misc
  if [ ! -e "$dir/qemu-aarch64" ]; then
    grep -v '^#' /usr/lib/binfmt.d/qemu-aarch64.conf >"$dir/register"
    echo "$dir/qemu-aarch64" >>"$work/binfmts"
  fi
  cat "$dir/qemu-aarch64"
}
base() {
  local tarball=$cache/base.tgz
  if [ ! -f "$tarball" ]; then
    debootstrap --variant=minbase ${arch:+--arch "$arch"} --make-tarball="$tarball.new" "$codename" "$work/make" "$mirror"
    mv "$tarball.new" "$tarball"
    rm -rf "$work/make"
  fi
  debootstrap --variant=minbase ${arch:+--arch "$arch"} --unpack-tarball="$tarball" "$codename" "$root" "$mirror"
}
mounts_and_sources() {
  mount_in "$root/proc" -t proc proc
  mount_in "$root/sys" --bind /sys
  mount_in "$root/dev" --bind /dev
  mount_in "$root/dev/pts" --bind /dev/pts
  mount_in "$root/dev/shm" -t tmpfs shm
  # The machine's X sockets, as X servers make their folder where none has
  # run yet.
  mkdir -p -m 1777 /tmp/.X11-unix
  mount_in "$root/tmp/.X11-unix" --bind /tmp/.X11-unix
  mount_in "$root/var/cache/apt/archives" --bind "$cache/archives"
  mount_in "$root/var/lib/apt/lists" --bind "$cache/lists"
  mount_in "$root/srv/grainpit.git" --bind "$repo"
  mount -o remount,bind,ro "$root/srv/grainpit.git"
  rm -f "$root/etc/apt/sources.list.d/"*
  echo "$sources" >"$root/etc/apt/sources.list"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}
display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" &
  echo $! >>"$work/pids"
  local start=$SECONDS
  until [ -s "$work/display" ]; do
    [ $((SECONDS - start)) -lt 30 ] || { echo "Xvfb gave no display within 30 s"; return 1; }
    sleep 0.2
  done
  DISPLAY=:$(cat "$work/display") openbox &
  echo $! >>"$work/pids"
  echo "display :$(cat "$work/display") with openbox"
}
# The run command builds first, so the window may take many minutes; it
# must show while the command still runs, and the command must end with
# status 0 once its window is closed.
run_command() {
  in_root "cd grainpit && scripts/run.sh" &
  local run=$! window
  until window=$(xdotool search --onlyvisible --name '^Grainpit$' 2>/dev/null); do
    if ! kill -0 "$run" 2>/dev/null; then
      wait "$run" && echo "scripts/run.sh ended before its window showed" || echo "scripts/run.sh failed with status $?"
      return 1
    fi
    sleep 1
  done
  xwininfo -id "$window" | grep -E 'geometry|Map State'
  wmctrl -i -c "$window"
  local start=$SECONDS
  while kill -0 "$run" 2>/dev/null; do
    [ $((SECONDS - start)) -lt 20 ] || { echo "the window was closed, scripts/run.sh still runs after 20 s"; return 1; }
    sleep 0.2
  done
  wait "$run" || { echo "scripts/run.sh exited with status $? after its window was closed"; return 1; }
  echo "window $window shown, then closed; scripts/run.sh exited with status 0"
}

echo "Debian $1 ($codename${arch:+, $arch}), branch $branch of $repo; the log is $log"
[ -z "$arch" ] || step "the $arch emulator" emulator
step "debootstrap $codename" base
step "mounts and apt sources" mounts_and_sources
step "display" display
DISPLAY=:$(cat "$work/display")
export DISPLAY
step "apt-get install git" in_root "apt-get update && apt-get install -y git"
step "git clone" in_root "git -c safe.directory='*' clone -b $branch /srv/grainpit.git grainpit && git -C grainpit log -1 --format='%h %s'"
step "scripts/run.sh" run_command
if [ -n "$arch" ]; then
  echo "scripts/test.sh: not run in the $arch root, where under emulation it would take hours"
  exit 0
fi
status=0
step "scripts/test.sh" in_root "cd grainpit && scripts/test.sh" || status=$?
grep -E '^(Total Test time|[0-9]+% tests passed)|^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Subprocess)' "$log" || true
exit "$status"
