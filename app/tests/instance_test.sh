#!/usr/bin/env bash
# One tool per data folder, through the built program on a virtual display (Xvfb, xdotool):
# a second start on a folder that a running tool uses brings that window forward and ends without
# a second window and without writing anything, and keys typed after it reach the running tool's
# file; a copy in another folder runs beside it; a killed tool doesn't keep the next start from
# running; two starts at once open one window. A running tool that doesn't answer (stopped), or
# that says it is ending and never ends, and names held by a program that isn't the tool, make a
# later start wait no longer than its bound and then say so in a message box ("工具已经在运行")
# and end with status 1. Names another Unix user holds, the guard's old and new ones, in every
# way (bound, listening and never accepting, accepting and silent), neither block a start nor
# switch the guard off (as root only: it adds two throw-away users). Then the --demo-engine
# switch: the engine runs beside the tool, ends with it when the tool is killed, and a port that
# is taken is told in a message while the tool still starts.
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
  for user in "${users[@]}"; do
    userdel -f -r "$user" 2>/dev/null || true
  done
  [ -z "${squatted:-}" ] || rm -rf "$squatted"
  rm -rf "$work"
}
users=()
trap cleanup EXIT
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 20 display <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
# The guard's names go to a runtime folder of the test's own.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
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
# The message box of a start that could not hand over to the running tool; its id in $box.
box_title=工具已经在运行
message_shown() {
  box=$(xdotool search --onlyvisible --name "$box_title" 2>/dev/null | head -1)
  [ -n "$box" ]
}
# check_gives_up NAME PID BOUND: the start PID shows its message within BOUND seconds (and not
# before MIN seconds, when given as $4), and ends with status 1 once the box is closed.
check_gives_up() {
  local from=$SECONDS
  check "$1: the message shows within its bound" "wait_for $3 message_shown"
  [ -z "${4:-}" ] || check "$1: not before the bound" "[ $((SECONDS - from)) -ge $4 ]"
  [ -z "$box" ] || xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
  local status=none
  wait_for 20 "! kill -0 $2" && { wait "$2" && status=0 || status=$?; }
  check "$1: it ends with status 1 (got $status)" "[ $status = 1 ]"
  wait_for 10 "! message_shown" || true
}
# The guard's name for a data folder: a hash (64-bit FNV-1a, in hex) of its canonical path.
folder_key() {
  python3 -c 'import os, sys
h = 0xcbf29ce484222325
for b in os.path.realpath(sys.argv[1]).encode():
    h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
print("%016x" % h)' "$1"
}
cp "$(dirname "$0")/name_holder.py" "$work/"
chmod 755 "$work/name_holder.py"
# hold USER MODE ARGS...: a program of USER's holding names (name_holder.py); its pid in $holder.
hold() {
  local user=$1
  shift
  rm -f "$work/holder.out"
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
    /usr/bin/python3 "$work/name_holder.py" "$@" >"$work/holder.out" 2>&1 &
  holder=$!
  pids+=($holder)
  wait_for 10 "grep -q holding '$work/holder.out'" || { cat "$work/holder.out" >&2; return 1; }
}
unhold() { kill -9 "$holder" && wait "$holder" 2>/dev/null || true; }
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

# The running tool stopped: it can neither answer nor end.
kill -STOP "$first"
start a keyword-crawler
check_gives_up "a start beside a tool that doesn't answer" "$started" 30 7
check "it opened no window of its own" "[ \$(count_windows) = 2 ]"
kill -CONT "$first"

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

# Names held by a program of the user's that isn't the tool: one that holds the lock and says it is
# ending, and never ends; one that holds the lock and a full queue it never accepts from.
folder e keyword-crawler
name=$XDG_RUNTIME_DIR/keyword-crawler-$(folder_key "$work/e/data")
hold "$(id -un)" ending --lock "$name.lock" "$name.sock"
start e keyword-crawler
check_gives_up "a start beside a tool that never ends" "$started" 40 14
unhold
hold "$(id -un)" listen --lock "$name.lock" "$name.sock"
start e keyword-crawler
check_gives_up "a start beside a tool that never accepts" "$started" 30 7
unhold
# Both holders were killed: their socket file is left behind, which must not matter.
start e keyword-crawler
check "a socket left by a killed holder doesn't keep the tool from starting" "new_window 0"
press_escape() { xdotool windowfocus --sync "$1" key Escape; }
press_escape "$window"
wait_for 30 "[ \$(count_windows) = 0 ]" || true

# Two starts at once on a folder that no tool has: one window, the other start brings it forward.
folder f keyword-crawler
start f keyword-crawler
one=$started
start f keyword-crawler
two=$started
check "of two starts at once one opens a window" "new_window 0"
check "and the other ends with status 0" \
  "wait_for 30 '! kill -0 $one || ! kill -0 $two' && if kill -0 $one; then wait $two; else wait $one; fi"
check "with no second window" "sleep 1 && [ \$(count_windows) = 1 ]"
press_escape "$window"
wait_for 30 "[ \$(count_windows) = 0 ]" || true

# Another Unix user (the stranger) holds the guard's names of the user's folder (the owner's), in
# every way: the old name in the abstract namespace, the new name in a runtime folder the owner's
# XDG_RUNTIME_DIR names (the stranger's, open to all), and the folder in /tmp the guard falls back
# to (made by the stranger before the owner). Each time the owner's tool starts, and a second
# start brings it forward: the guard still works.
if [ "$(id -u)" = 0 ] && command -v useradd >/dev/null && command -v setpriv >/dev/null; then
  owner=kwo$$r$RANDOM
  stranger=kws$$r$RANDOM
  useradd -m -s /bin/bash "$owner"
  users+=("$owner")
  useradd -m -s /bin/bash "$stranger"
  users+=("$stranger")
  owner_home=$(getent passwd "$owner" | cut -d: -f6)
  chmod 711 "$work"
  folder g keyword-crawler
  chown -R "$owner:" "$work/g"
  key=$(folder_key "$work/g/data")
  mkdir -m 777 "$work/s"
  chown "$stranger:" "$work/s"
  squatted=/tmp/keyword-crawler-$(id -u "$owner")
  rm -rf "$squatted"
  setpriv --reuid="$stranger" --regid="$(id -g "$stranger")" --clear-groups mkdir -m 777 "$squatted"
  # as_owner: the owner's tool in folder g, its pid in $started.
  as_owner() {
    (cd "$work" && exec setpriv --reuid="$owner" --regid="$(id -g "$owner")" --clear-groups \
      env HOME="$owner_home" XDG_RUNTIME_DIR="$work/s" "$work/g/keyword-crawler" >>"$work/log" 2>&1) &
    started=$!
    pids+=($started)
  }
  for mode in bind listen silent; do
    rm -f "$work/s"/keyword-crawler-* "$squatted"/keyword-crawler-*
    hold "$stranger" $mode --lock "$work/s/keyword-crawler-$key.lock" \
      --lock "$squatted/keyword-crawler-$key.lock" "@keyword-crawler-$key" \
      "$work/s/keyword-crawler-$key.sock" "$squatted/keyword-crawler-$key.sock"
    as_owner
    tool=$started
    check "stranger's names ($mode): the owner's tool starts" "new_window 0 && kill -0 $tool"
    owned=$window
    as_owner
    second=$started
    check "stranger's names ($mode): a second start ends with status 0" \
      "wait_for 30 '! kill -0 $second' && wait $second"
    check "stranger's names ($mode): with no second window" "[ \$(count_windows) = 1 ]"
    press_escape "$owned"
    check "stranger's names ($mode): the owner's tool ends when its window closes" \
      "wait_for 30 '! kill -0 $tool'"
    unhold
    wait_for 20 "[ \$(count_windows) = 0 ]" || true
  done
else
  echo "skipped the stranger cases: adding a user takes root, useradd and setpriv"
fi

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
