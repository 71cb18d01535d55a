# What the Windows tests under wine share, sourced by them: the checks (checks.sh), the processes
# to end when the test ends (with wine's server and the folder in $work, if any), a key pressed as
# a person would, a screenshot, and a virtual display of the test's own.
# Only what the release carries: no DLL from the build's own folders.
unset WINEPATH
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
pids=()
work=${work:-}
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
# A key pressed as a person would: the window takes the focus, then the key goes to it (wine
# takes no key sent to a window directly).
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  sleep 0.3
  xdotool key "$2"
}
# A screenshot of the whole virtual display into the PNG file $1 (nothing when the tools lack).
screenshot() {
  xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null || true
}
# A virtual display of its own, before any program of wine's: wine's desktop process, started by
# the first program, keeps the display it found for every program after it.
start_display() {
  wineserver -k 2>/dev/null || true
  exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
  local number
  read -r -t 20 number <&3
  export DISPLAY=:$number
  pids+=($(pgrep -n Xvfb))
}
