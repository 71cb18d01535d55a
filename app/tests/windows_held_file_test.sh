#!/usr/bin/env bash
# The Windows release under wine with a result list another program holds, as a spreadsheet
# program holds a file it opened: read and write access, sharing reading only. A small holder
# program (built here with mingw-w64) holds data\jg-1.txt, with three keywords in it, while the tool
# starts and the user types into the result box; then it lets go. It holds the file again while
# the user types more and closes the window. Checked all along: the file never holds less than it
# held; the first keys reach the file after the holder let go, with no further key; a program that
# holds the file open for reading only, sharing reading (as viewers do), holds the next key off the
# same way until it lets go; the keys typed before the close reach a new file beside it
# (jg-1.txt.未保存-*.txt), named by the closing message.
#   bash app/tests/windows_held_file_test.sh ZIP WINE
# WINEPREFIX and the other wine settings come from the caller (scripts/windows test).
set -euo pipefail
zip=$(realpath "$1")
wine=$2
work=$(mktemp -d /tmp/kw-windows-held.XXXXXX)
source "$(dirname "$0")/wine_session.sh"

cat >"$work/holder.cpp" <<'EOF'
// Holds the file argv[1] open for reading and writing (for reading only with a third argument
// "read"), sharing reading only, until argv[2] exists.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) return 2;
  const bool readOnly = argc == 4 && std::wcscmp(argv[3], L"read") == 0;
  const DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE file = CreateFileW(argv[1], access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::printf("holding\n");
  std::fflush(stdout);
  while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  CloseHandle(file);
  return 0;
}
EOF
x86_64-w64-mingw32-g++ -O2 -municode -static -o "$work/holder.exe" "$work/holder.cpp"

cd "$work"
unzip -q "$zip"
home=$(echo "$work"/keyword-crawler-*-win64)
data=$home/data
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
printf '%s\r\n%s\r\n%s\r\n' "$(gbk 手机)" "$(gbk 手机价格)" apple >"$data/jg-1.txt"
cp "$data/jg-1.txt" "$work/original.txt"

# hold N [read]: the holder takes data\jg-1.txt until release N is made (for reading only with
# "read").
hold() {
  (cd "$home" && exec "$wine" "$work/holder.exe" 'data\jg-1.txt' "release-$1" ${2:-} >"$work/holder-$1.log" 2>&1) &
  pids+=($!)
  wait_for 60 "grep -q holding '$work/holder-$1.log'" || { echo "the holder did not start" >&2; exit 1; }
}
release() { touch "$home/release-$1"; }

# Watches the file for as long as the test runs: it must always hold every line it held at first.
(
  while :; do
    if [ -f "$data/jg-1.txt" ]; then
      for line in "$(gbk 手机)" "$(gbk 手机价格)" apple; do
        LC_ALL=C grep -qxF "$line"$'\r' "$data/jg-1.txt" ||
          { echo "the file lost a line: $(LC_ALL=C od -c "$data/jg-1.txt" | head -5)" >>"$work/lost.log"; }
      done
    else
      echo "the file was gone" >>"$work/lost.log"
    fi
    sleep 0.1
  done
) &
pids+=($!)

start_display
hold 1
(cd "$home" && exec "$wine" keyword-crawler.exe >"$work/tool.log" 2>&1) &
tool=$!
pids+=($tool)
wait_for 90 "xdotool search --onlyvisible --name '览川' >/dev/null" ||
  { echo "the main window did not show" >&2; cat "$work/tool.log" >&2; exit 1; }
window=$(xdotool search --onlyvisible --name '览川' | head -1)
sleep 2
screenshot "$work/held.png"
# Two keys at the end of the result box (a click below its last line puts the caret there).
xdotool mousemove --window "$window" 480 400 click 1
sleep 0.5
press "$window" x
press "$window" y
sleep 4 # a save and a retry or more, all refused
check "the held file keeps what it held while held" "cmp -s '$data/jg-1.txt' '$work/original.txt'"
release 1
wait_for 30 "LC_ALL=C grep -q 'xy' '$data/jg-1.txt'" || true
check "the keys reach the file once the holder lets go, with no other key" \
  "[ \$(stat -c %s '$data/jg-1.txt') -eq \$((\$(stat -c %s '$work/original.txt') + 2)) ] && LC_ALL=C grep -q 'xy' '$data/jg-1.txt'"
cp "$data/jg-1.txt" "$work/saved.txt"

# Held for reading only, sharing reading: the replace of the file is refused as it is for the
# holder before, and the key is tried again until the holder lets go.
hold 3 read
press "$window" v
sleep 4
screenshot "$work/held-for-reading.png"
check "a file held for reading keeps what it held while held" \
  "cmp -s '$data/jg-1.txt' '$work/saved.txt'"
release 3
wait_for 30 "LC_ALL=C grep -q 'xyv' '$data/jg-1.txt'" || true
check "the key reaches the file once the reader lets go, with no other key" \
  "LC_ALL=C grep -q 'xyv' '$data/jg-1.txt' && [ \$(stat -c %s '$data/jg-1.txt') -eq \$((\$(stat -c %s '$work/saved.txt') + 1)) ]"
check "no other version was kept aside" "! ls '$data'/jg-1.txt.其他程序改过-*.txt >/dev/null 2>&1"
cp "$data/jg-1.txt" "$work/saved.txt"

# Held again while two more keys are typed and the window closes.
hold 2
press "$window" z
press "$window" w
sleep 1
press "$window" Escape
wait_for 60 "xdotool search --onlyvisible --name '修改没有保存' >/dev/null" || true
screenshot "$work/closing.png"
check "the closing message names what was kept aside" \
  "xdotool search --onlyvisible --name '修改没有保存' >/dev/null"
kept=$(ls "$data"/jg-1.txt.未保存-*.txt 2>/dev/null | head -1)
check "the keys typed before the close are in the file beside it" \
  "[ -n '$kept' ] && LC_ALL=C grep -q 'xyvzw' '$kept' && [ \$(stat -c %s '$kept') -eq \$((\$(stat -c %s '$work/saved.txt') + 2)) ]"
check "the held file keeps what it held" "cmp -s '$data/jg-1.txt' '$work/saved.txt'"
message=$(xdotool search --onlyvisible --name '修改没有保存' | head -1 || true)
[ -z "$message" ] || press "$message" Return
wait_for 60 "! kill -0 $tool" || true
check "the tool ends once the message is closed" "! kill -0 $tool 2>/dev/null"
release 2
sleep 0.5
check "the file never held less than it held" "[ ! -s '$work/lost.log' ]"
[ ! -s "$work/lost.log" ] || head -5 "$work/lost.log" >&2
[ -z "${KW_KEEP_SHOTS:-}" ] || cp "$work"/*.png "$KW_KEEP_SHOTS"/ 2>/dev/null || true
echo "windows held file test: $passed passed, $failed failed"
[ $failed -eq 0 ]
