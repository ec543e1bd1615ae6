#!/usr/bin/env bash
# Opens PROGRAM on an X server of its own, waits until its window "Grainpit"
# is shown, ends it with SIGTERM and expects it to end by that signal (143
# in the shell) with its one line "grainpit: ended by SIGTERM". Every
# process it starts is stopped when it ends, also after a failure.
#   window-check.sh PROGRAM
#   window-check.sh --entry DESKTOPFILE
# With --entry it starts the command of the menu entry's Exec line as a
# launcher run by root would: with root's PATH, from /etc/login.defs.
set -u
command=("$1")
if [ "$1" = --entry ]; then
  # The entry's field codes (%f, %U, ...) stand for files, of which there are none.
  read -r -a command < <(sed -n 's/^Exec=//p' "$2" | sed 's/ *%[a-zA-Z]//g')
  path=$(sed -n 's/^ENV_SUPATH[[:space:]]*PATH=//p' /etc/login.defs 2>/dev/null)
  command=(env PATH="${path:-/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin}" "${command[@]}")
fi
program=${command[*]}
timeout=30  # seconds for the server and the window to show

work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() {
  echo "FAIL: $*"
  exit 1
}

# The server picks a free display itself and writes its number when ready.
# -noreset: by default it resets whenever its last client leaves (xdotool's
# search below, between its polls), and turns away a client that connects
# meanwhile: the program, which then says the display does not answer.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
start=$SECONDS
until [ -s "$work/display" ]; do
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  [ $((SECONDS - start)) -lt "$timeout" ] || fail "Xvfb gave no display within ${timeout} s"
  sleep 0.1
done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

env -u WAYLAND_DISPLAY "${command[@]}" >/dev/null 2>"$work/stderr" &
app=$!
start=$SECONDS
until window=$(xdotool search --onlyvisible --name '^Grainpit$' 2>/dev/null); do
  if ! kill -0 "$app" 2>/dev/null; then
    wait "$app"
    status=$?
    app=""
    fail "$program exited with status $status before its window showed: $(cat "$work/stderr")"
  fi
  [ $((SECONDS - start)) -lt "$timeout" ] || fail "no window named Grainpit within ${timeout} s"
  sleep 0.1
done

kill -TERM "$app"
start=$SECONDS
while kill -0 "$app" 2>/dev/null; do
  [ $((SECONDS - start)) -lt 10 ] || fail "$program did not exit within 10 s of SIGTERM"
  sleep 0.1
done
wait "$app"
status=$?
app=""
[ "$status" -eq 143 ] && [ "$(cat "$work/stderr")" = "grainpit: ended by SIGTERM" ] ||
  fail "$program exited with status $status after SIGTERM: $(cat "$work/stderr")"
echo "ok: window $window on $DISPLAY shown, ended by SIGTERM with its one line"
