#!/usr/bin/env bash
# One tool per data folder, through the built program on a virtual display (Xvfb, xdotool):
# a second start on a folder that a running tool uses brings that window forward and ends without
# a second window and without writing anything, and keys typed after it reach the running tool's
# file; a copy in another folder runs beside it; a killed tool doesn't keep the next start from
# running. Then the --demo-engine switch: the engine runs beside the tool, ends with it when the
# tool is killed, and a port that is taken is told in a message while the tool still starts.
#   bash app/tests/instance_test.sh BUILD
# BUILD holds app/keyword-crawler, app/keyword-crawler-e2e, app/kw_write_default_settings and
# demo/demo-engine.
set -euo pipefail
build=$(realpath "$1")
for tool in Xvfb xdotool curl; do
  command -v $tool >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d /tmp/kw-instance.XXXXXX)
source "$(dirname "$0")/checks.sh"
pids=()
cleanup() {
  local status=$?
  # What the programs said, when something went wrong.
  [ $status -eq 0 ] || grep -v XDG_RUNTIME_DIR "$work/log" >&2 2>/dev/null || true
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 20 display <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
title=相关关键词多层抓取
windows() { xdotool search --onlyvisible --name "$title" 2>/dev/null || true; }
count_windows() { windows | grep -c . || true; }
# A folder of its own with the program and the delivered settings file.
folder() {
  mkdir -p "$work/$1"
  cp "$build/app/$2" "$work/$1/"
  "$build/app/kw_write_default_settings" "$work/$1" >/dev/null
}
# Starts the program in a folder from another working folder; its pid in $started.
start() {
  local dir=$work/$1
  shift
  (cd "$work" && exec "$dir/$@" >>"$work/log" 2>&1) &
  started=$!
  pids+=($started)
}
# Waits for a new window beside the ones given; its id in $window.
new_window() {
  wait_for 60 "[ \$(count_windows) -gt $1 ]" || return 1
  window=$(windows | grep -vxF -f <(printf '%s\n' "${@:2}" x) | head -1)
  [ -n "$window" ]
}
holds() { [ "$(cat "$work/$1/data/zz-1.txt" 2>/dev/null)" = "$2" ]; }
snapshot() { (cd "$work/$1/data" && ls -l --time-style=+%s.%N && cat ./*) | md5sum; }

folder a keyword-crawler
folder b keyword-crawler
start a keyword-crawler
first=$started
new_window 0 || { echo "the first window did not show" >&2; cat "$work/log" >&2; exit 1; }
window_a=$window
# The seed box (client 5,22 .. 207,353) takes the keys.
xdotool mousemove --window "$window_a" 100 100 click 1
xdotool type --delay 50 aaa
check "the keys reach the first tool's seed file" "wait_for 20 'holds a aaa'"

start b keyword-crawler
other=$started
new_window 1 "$window_a" || { echo "a copy in another folder did not show its window" >&2; exit 1; }
window_b=$window
check "a copy in another folder runs beside the first" "[ \$(count_windows) = 2 ] && kill -0 $first"
# Both windows are centred: the second covers the first and has the keyboard focus.
xdotool mousemove --window "$window_b" 100 100 click 1
check "the copy in the other folder has the focus" "[ \$(xdotool getwindowfocus) = $window_b ]"

before=$(snapshot a)
start a keyword-crawler
second=$started
check "a second start on the same folder ends with status 0" "wait_for 30 '! kill -0 $second' && wait $second"
check "it shows no second window" "[ \$(count_windows) = 2 ]"
check "it writes nothing" "[ '$before' = \"\$(snapshot a)\" ]"
check "it gives the running window the keyboard focus" \
  "wait_for 20 '[ \$(xdotool getwindowfocus) = $window_a ]'"
xdotool type --delay 50 bbb
check "keys typed after the second start reach the running tool and are kept" \
  "wait_for 20 'holds a aaabbb'"
check "the other folder's tool got none of them" "[ ! -s '$work/b/data/zz-1.txt' ]"

kill -9 "$first"
wait "$first" 2>/dev/null || true
wait_for 20 "[ \$(count_windows) = 1 ]" || true
start a keyword-crawler
restarted=$started
check "a killed tool doesn't keep the next start from running" "new_window 1 '$window_b' && kill -0 $restarted"
window_a=$window
for window in "$window_a" "$window_b"; do
  xdotool windowfocus --sync "$window" key Escape
done
check "both tools end when their windows close" "wait_for 30 '! kill -0 $restarted && ! kill -0 $other'"

# A start while the tool is ending (its window closed during a long duplicate removal, whose list
# is still written back) waits for that end, then opens its own window on the whole list.
folder d keyword-crawler
seq 0 99999 | awk '{ printf "k%d\r\n", $1 % 50000 }' >"$work/d/data/jg-1.txt"
seq 0 49999 | awk '{ printf "k%d\r\n", $1 }' >"$work/expected.txt"
start d keyword-crawler
ending=$started
new_window 0 || { echo "the tool did not show its window" >&2; exit 1; }
xdotool windowfocus --sync "$window" mousemove --window "$window" 252 338 click 1 key Escape # 去除重复, then close
start d keyword-crawler
after=$started
check "the closed tool ends" "wait_for 60 '! kill -0 $ending'"
check "a start while it was ending opens a window once it has ended" "new_window 0 && kill -0 $after"
check "and the ended tool wrote its whole list" "cmp -s '$work/d/data/jg-1.txt' '$work/expected.txt'"
xdotool windowfocus --sync "$window" key Escape
wait_for 30 "! kill -0 $after" || true

# --demo-engine: the engine on a free port of loopback, beside the tool.
folder c keyword-crawler-e2e
cp "$build/demo/demo-engine" "$work/c/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start c keyword-crawler-e2e "127.0.0.1:$port" --demo-engine
tool=$started
new_window 0 || { echo "the tool with --demo-engine did not show its window" >&2; exit 1; }
page() { curl -s --max-time 5 "http://127.0.0.1:$port/web?query=abc" | grep -qa caption; }
check "the demo engine serves while the tool runs" "wait_for 20 page"
engine=$(pgrep -P "$tool" -x demo-engine || true)
check "the demo engine is the tool's child" "[ -n '$engine' ]"
kill -9 "$tool"
check "the demo engine ends when the tool is killed" "wait_for 20 '! kill -0 ${engine:-0} && ! page'"

wait_for 20 "[ \$(count_windows) = 0 ]" || true
# The port taken by another program: the tool starts and says that the engine could not.
"$build/demo/demo-engine" --port "$port" >"$work/squatter.log" 2>&1 &
pids+=($!)
wait_for 20 "grep -q serving '$work/squatter.log'"
start c keyword-crawler-e2e "127.0.0.1:$port" --demo-engine
tool=$started
check "with its port taken the tool still starts" "new_window 0"
check "and a message says the demo engine could not start" \
  "wait_for 30 'xdotool search --onlyvisible --name 示范搜索引擎 >/dev/null'"
kill -9 "$tool"

echo "instance test: $passed passed, $failed failed"
[ $failed -eq 0 ]
