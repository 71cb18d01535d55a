#!/usr/bin/env bash
# The Windows release under wine on a virtual display, as a user would use it: the zip is
# unpacked into a new folder deep enough that the data files' paths reach the extended form (248
# characters and more; a whole write's temporary file passes 260) while the program's own files
# stay below 260 (so that Qt finds its platform plugin on a system without the long-path policy
# too), the demo engine (demo-engine.exe) and the tool (keyword-crawler.exe)
# start from it, the user clicks 开始抓取 with two seeds at depth 2, closes the crawl's closing
# message, clicks 去除重复 and closes the window with Esc. Checked: data\jg-1.txt holds the
# crawl's keywords in GBK with CR LF after the crawl, the duplicate removal's list after it, and
# that list still once the tool has ended.
#   bash app/tests/windows_window_test.sh ZIP WINE
# WINEPREFIX and the other wine settings come from the caller (scripts/windows test).
set -euo pipefail
zip=$(realpath "$1")
wine=$2
work=$(mktemp -d /tmp/kw-windows-window.XXXXXX)
source "$(dirname "$0")/wine_session.sh"

# Wine names /tmp/x as Z:\tmp\x: two characters more.
name=$(basename "$zip" .zip)
deep=$work
while [ $((${#deep} + 1 + ${#name} + 2)) -lt 234 ]; do
  pad=$((234 - ${#deep} - 1 - ${#name} - 2 - 1))
  [ $pad -le 60 ] || pad=60
  [ $pad -ge 1 ] || break
  deep=$deep/$(printf 'k%.0s' $(seq $pad))
done
mkdir -p "$deep"
cd "$deep"
unzip -q "$zip"
home=$deep/$name
echo "the program's folder is $((${#home} + 2)) characters long under wine"
data=$home/data
# Depth 2 and a pause of one second; two seeds in category 1.
sed -i '1s/.*/2\r/; 2s/.*/1000\r/' "$data/vexlo.txt"
printf '%s\r\n%s\r\n' "$(printf '手机' | iconv -f UTF-8 -t GBK)" apple >"$data/zz-1.txt"

start_display

(cd "$home" && exec "$wine" demo-engine.exe --port 18931 >"$work/engine.log" 2>&1) &
pids+=($!)
wait_for 60 "grep -q serving '$work/engine.log'" || { echo "the demo engine did not start" >&2; exit 1; }
(cd "$home" && exec "$wine" keyword-crawler.exe >"$work/tool.log" 2>&1) &
tool=$!
pids+=($tool)
started=$SECONDS
wait_for 90 "xdotool search --onlyvisible --name '览川' >/dev/null" ||
  { echo "the main window did not show" >&2; cat "$work/tool.log" >&2; exit 1; }
window=$(xdotool search --onlyvisible --name '览川' | head -1)
echo "main window shown after $((SECONDS - started)) s"
sleep 2
# Without a window manager, wine's X window is the window's client area: controls are clicked at
# the positions the window places them.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
screenshot "$work/shown.png"

click 326 338 # 开始抓取
wait_for 180 "xdotool search --onlyvisible --name '当前抓取工作完成' >/dev/null" ||
  { echo "the crawl did not end" >&2; exit 1; }
crawled=$(cat "$data/jg-1.txt")
check "the crawl's keywords are in data\\jg-1.txt" "[ \$(grep -c . <<<\"\$crawled\") -gt 4 ]"
check "every line ends in CR LF" "! LC_ALL=C grep -qv \$'\\r\$' '$data/jg-1.txt'"
check "the file is GBK" "iconv -f GBK -t UTF-8 '$data/jg-1.txt' >/dev/null"
check "level 2 was crawled too" "[ \$(grep -c . '$data/jg-1.txt') -gt 20 ]"
message=$(xdotool search --onlyvisible --name '当前抓取工作完成' | head -1)
press "$message" Return
wait_for 20 "! xdotool search --onlyvisible --name '当前抓取工作完成' >/dev/null" || true

# The duplicate removal keeps the last of each repeated line.
expected=$(LC_ALL=C awk '{ line[NR] = $0; last[$0] = NR } END { for (i = 1; i <= NR; ++i) if (last[line[i]] == i) print line[i] }' "$data/jg-1.txt")
printf '%s\n' "$expected" >"$work/expected.txt"
click 252 338 # 去除重复
wait_for 60 "cmp -s '$data/jg-1.txt' '$work/expected.txt'" || true
check "the duplicate removal's list is in the file" "cmp -s '$data/jg-1.txt' '$work/expected.txt'"
screenshot "$work/deduped.png"

press "$window" Escape
wait_for 60 "! kill -0 $tool" || true
check "the tool ends when its window is closed" "! kill -0 $tool 2>/dev/null"
check "the file still holds the box's list" "cmp -s '$data/jg-1.txt' '$work/expected.txt'"
[ -z "${KW_KEEP_SHOTS:-}" ] || cp "$work"/*.png "$KW_KEEP_SHOTS"/ 2>/dev/null || true
echo "windows window test: $passed passed, $failed failed"
[ $failed -eq 0 ]
