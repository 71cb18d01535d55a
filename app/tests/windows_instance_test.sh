#!/usr/bin/env bash
# One tool per data folder and the offline demo of the Windows release under wine on a virtual
# display: try-offline.bat starts the tool with the demo engine and no console window; a copy in
# another folder runs beside it; try-offline.bat again brings the running tool forward, starts no
# second window or engine, writes nothing and ends, and keys typed after it reach the running
# tool's file; a start beside a running tool that never answers (its process stopped) says so in a
# message box ("工具已经在运行") within its bound and ends with status 1; a killed tool takes its
# demo engine with it and doesn't keep the next start from running.
#   bash app/tests/windows_instance_test.sh ZIP WINE
# WINEPREFIX and the other wine settings come from the caller (scripts/windows test).
set -euo pipefail
zip=$(realpath "$1")
wine=$2
work=$(mktemp -d /tmp/kw-windows-instance.XXXXXX)
source "$(dirname "$0")/wine_session.sh"

mkdir "$work/a" "$work/b"
(cd "$work/a" && unzip -q "$zip")
(cd "$work/b" && unzip -q "$zip")
a=$(echo "$work"/a/keyword-crawler-*-win64)
b=$(echo "$work"/b/keyword-crawler-*-win64)
start_display

title=相关关键词多层抓取
windows() { xdotool search --onlyvisible --name "$title" 2>/dev/null || true; }
count_windows() { windows | grep -c . || true; }
# The tool's window in front of the other: xwininfo lists the root's children topmost first (the
# two windows lie exactly on each other).
on_top() {
  local hex
  hex=$(xwininfo -root -children | grep -F "$title" | head -1 | awk '{print $1}')
  [ -n "$hex" ] && echo $((hex))
}
# The names of all visible windows that have one, one a line.
visible_names() {
  xdotool search --onlyvisible --name . 2>/dev/null | while read -r id; do
    xdotool getwindowname "$id" 2>/dev/null || true
  done | grep . || true
}
new_window() {
  wait_for 90 "[ \$(count_windows) -gt $1 ]" || return 1
  window=$(windows | grep -vxF -f <(printf '%s\n' "${@:2}" x) | head -1)
  [ -n "$window" ]
}
# try-offline.bat as a double-click runs it; returns when its console has ended.
try_offline() { (cd "$1" && "$wine" cmd /c try-offline.bat >>"$work/log" 2>&1); }
holds() { [ "$(cat "$1/data/zz-1.txt" 2>/dev/null)" = "$2" ]; }
snapshot() { (cd "$1/data" && ls -l --time-style=+%s.%N && cat ./*) | md5sum; }
# The tools running on folder a (b's tool is started by its bare name).
starts_a() { pgrep -f "$(basename "$work").a.keyword-crawler-[^ ]*.keyword-crawler\.exe" | grep -c . || true; }
engines() { pgrep -f "$(basename "$work").*demo-engine\.exe" | grep -c . || true; }
# The message box of a start that could not hand over to the running tool; its id in $box.
message_shown() {
  box=$(xdotool search --onlyvisible --name 工具已经在运行 2>/dev/null | head -1)
  [ -n "$box" ]
}
page() { curl -s --max-time 5 'http://127.0.0.1:18931/web?query=abc' | grep -qa caption; }

try_offline "$a"
new_window 0 || { echo "try-offline.bat showed no window" >&2; cat "$work/log" >&2; exit 1; }
window_a=$window
check "the demo engine serves while the tool runs" "wait_for 30 page"
sleep 2
screenshot "$work/try-offline.png"
names=$(visible_names)
check "the tool's window is the only window: no console (saw: $(echo $names))" \
  "[ \"\$(visible_names)\" = \"\$(xdotool getwindowname $window_a)\" ]"
xdotool mousemove --window "$window_a" 100 100 click 1
sleep 0.5
xdotool type --delay 80 aaa
check "the keys reach the first tool's seed file" "wait_for 20 'holds \"$a\" aaa'"

(cd "$b" && exec "$wine" keyword-crawler.exe >>"$work/log" 2>&1) &
pids+=($!)
new_window 1 "$window_a" || { echo "a copy in another folder did not show its window" >&2; exit 1; }
window_b=$window
check "a copy in another folder runs beside the first" "[ \$(count_windows) = 2 ]"
press "$window_b" Tab

before=$(snapshot "$a")
check "the other copy's window is in front before the second start" "[ \$(on_top) = $window_b ]"
try_offline "$a"
check "try-offline again brings the running tool forward" \
  "wait_for 30 '[ \$(on_top) = $window_a ]'"
check "it shows no second window" "[ \$(count_windows) = 2 ]"
check "it starts no second demo engine" "[ \$(engines) = 1 ]"
# The running tool answers once a close that came just before the request can no longer count.
check "the second start ends" "wait_for 20 '[ \$(starts_a) = 1 ]'"
check "it writes nothing" "[ '$before' = \"\$(snapshot '$a')\" ]"
# Without a window manager nothing moves the X keyboard focus to the window wine brought to the
# front, so the test does what a window manager would (on Windows the focus comes with the window).
xdotool windowfocus --sync "$window_a" 2>/dev/null || true
xdotool mousemove --window "$window_a" 100 100 click 1
sleep 0.5
xdotool key End
xdotool type --delay 80 bbb
check "keys typed after the second start are kept" "wait_for 20 'holds \"$a\" aaabbb'"
check "the other folder's tool got none of them" "[ ! -s '$b/data/zz-1.txt' ]"

# The running tool stopped (its Unix process): it holds the folder and never answers.
tool_a=$(xdotool getwindowpid "$window_a")
kill -STOP "$tool_a"
(cd "$a" && exec "$wine" keyword-crawler.exe >>"$work/log" 2>&1) &
silent=$!
pids+=($silent)
from=$SECONDS
check "a start beside a tool that never answers says so in a message" "wait_for 60 message_shown"
check "not before its bound (after $((SECONDS - from)) s)" "[ $((SECONDS - from)) -ge 7 ]"
screenshot "$work/no-answer.png"
[ -z "$box" ] || press "$box" Return
status=none
wait_for 30 "! kill -0 $silent" && { wait "$silent" && status=0 || status=$?; }
check "it ends with status 1 once the message is closed (got $status)" "[ $status = 1 ]"
check "it shows no second window" "[ \$(count_windows) = 2 ]"
kill -CONT "$tool_a"

# Wine names a window's Unix process in _NET_WM_PID.
kill -9 "$(xdotool getwindowpid "$window_a")"
check "the demo engine ends with the killed tool" "wait_for 30 '[ \$(engines) = 0 ]'"
wait_for 20 "[ \$(count_windows) = 1 ]" || true
try_offline "$a"
check "a killed tool doesn't keep the next start from running" "new_window 1 '$window_b'"
window_a=$window
check "its demo engine serves again" "wait_for 30 page"
# One after the other, as a person closes them: a key sent while wine hands the focus on from a
# closing window may be lost.
press "$window_a" Escape
wait_for 60 "[ \$(count_windows) = 1 ]" || true
press "$window_b" Escape
check "both tools end when their windows close" "wait_for 60 '[ \$(count_windows) = 0 ]'"
check "the demo engine ends with the tool" "wait_for 30 '[ \$(engines) = 0 ]'"
[ -z "${KW_KEEP_SHOTS:-}" ] || cp "$work"/*.png "$KW_KEEP_SHOTS"/ 2>/dev/null || true
echo "windows instance test: $passed passed, $failed failed"
[ $failed -eq 0 ]
