#!/usr/bin/env bash
# The Windows installer under wine, as a user would run it: silently it installs for the current
# user without administrator rights into %LOCALAPPDATA%\Programs\keyword-crawler with the
# settings file in data\, the user guide and a Start-menu entry, and the Uninstall entry names the
# publisher, the size and the icon; the programs carry their icon and version information; the
# installed tool starts and shows its window. Interactively the installer speaks Chinese, page
# after page, and its finish page starts the tool. While the tool runs, a silent install or
# uninstall gives up without touching a file (exit code 2), and an interactive one asks the user
# to close the tool. Installing again keeps the user's keyword files, and uninstalling takes the
# program away and leaves data\ as it is.
#   bash app/tests/windows_installer_test.sh SETUP WINE
# KW_KEEP_SHOTS=DIR keeps screenshots of the installer's pages and questions there.
# WINEPREFIX and the other wine settings come from the caller (scripts/windows test).
set -euo pipefail
setup=$(realpath "$1")
wine=$2
source "$(dirname "$0")/wine_session.sh"

start_display
local_app_data=$(winepath -u "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
app_data=$(winepath -u "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
home=$local_app_data/Programs/keyword-crawler
menu="$app_data/Microsoft/Windows/Start Menu/Programs/关键词扩展工具"
rm -rf "$home" "$menu"

"$wine" "$setup" /S
wait_for 60 "[ -f '$home/uninstall.exe' ]" || true
check "the program is installed" "[ -f '$home/keyword-crawler.exe' ] && [ -f '$home/platforms/qwindows.dll' ]"
check "the settings file is delivered" "[ -s '$home/data/vexlo.txt' ]"
check "the Start-menu entry is there" "[ -f '$menu/关键词扩展工具.lnk' ]"
check "the Start menu has the demo engine's entry and the guide" \
  "[ -f '$menu/关键词扩展工具（演示引擎）.lnk' ] && [ -f '$menu/使用说明.lnk' ]"
# The guide as Notepad reads it: UTF-8 with a byte-order mark, every line ending in CR LF.
guide=$home/使用说明.txt
check "the user guide is installed for Notepad" \
  "[ \"\$(head -c 3 '$guide' | od -An -tx1 | tr -d ' ')\" = efbbbf ] &&
   ! LC_ALL=C grep -qv \$'\\r\$' '$guide' && grep -q '开始抓取' '$guide'"

# The Uninstall entry: publisher, the program's size in KiB and the icon.
entry=$("$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\keyword-crawler' \
  2>/dev/null | tr -d '\r')
check "the Uninstall entry names the publisher" "grep -Eq 'Publisher +REG_SZ +[^ ]' <<<\"\$entry\""
size_kib=$(sed -n 's/.*EstimatedSize *REG_DWORD *0x\([0-9a-f]*\).*/\1/p' <<<"$entry")
check "the Uninstall entry tells the program's size" \
  "[ -n '$size_kib' ] && [ \$((16#${size_kib:-0})) -gt \$(( \$(du -sk --exclude=data '$home' | cut -f1) / 2 )) ]"
check "the Uninstall entry's icon is the tool's" "grep -q 'DisplayIcon.*keyword-crawler.exe' <<<\"\$entry\""

# Each program's icon and version information, read back from its resources.
version=$(sed -n 's/^project(KeywordCrawler VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
for program in keyword-crawler demo-engine; do
  info=$(wrestool -x --raw -t 16 "$home/$program.exe" | iconv -c -f UTF-16LE -t UTF-8 | tr -d '\0')
  check "$program.exe carries its version, product name and licence" \
    "grep -q 'ProductVersion$version' <<<\"\$info\" && grep -q '关键词扩展工具' <<<\"\$info\" &&
     grep -q 'GPL-3.0-or-later' <<<\"\$info\" && grep -q 'OriginalFilename$program.exe' <<<\"\$info\""
  check "$program.exe carries the icon" "wrestool -l -t 14 '$home/$program.exe' | grep -q IDI_ICON1"
done

(cd "$home" && exec "$wine" keyword-crawler.exe >/dev/null 2>&1) &
tool=$!
pids+=($tool)
check "the installed tool shows its window" \
  "wait_for 90 \"xdotool search --onlyvisible --name '览川' >/dev/null\""
window=$(xdotool search --onlyvisible --name '览川' | head -1 || true)
[ -z "$window" ] || press "$window" Escape
wait_for 60 "! kill -0 $tool" || true
check "the installed tool ends when its window is closed" "! kill -0 $tool 2>/dev/null"

# Screenshots, when asked for: the whole virtual display.
shot() {
  [ -n "${KW_KEEP_SHOTS:-}" ] || return 0
  screenshot "$KW_KEEP_SHOTS/$1.png"
}
# The windows of the setup program: its title is the installer's caption, in Chinese.
caption='关键词扩展工具 [0-9.]* 安装'
setup_windows() { xdotool search --onlyvisible --name "$caption" 2>/dev/null; }

# Interactively: the pages in Chinese (the caption and each page's title come from NSIS's
# Simplified Chinese strings), Enter going on from page to page; the finish page starts the tool.
rm -f "$home/uninstall.exe" # written again just before the finish page
"$wine" "$setup" >/dev/null 2>&1 &
pids+=($!)
check "the installer's window is in Chinese" "wait_for 60 setup_windows >/dev/null"
for page in welcome licence folder; do
  sleep 2
  shot "installer-$page"
  wizard=$(setup_windows | head -1 || true)
  [ -z "$wizard" ] || press "$wizard" Return
done
wait_for 60 "[ -f '$home/uninstall.exe' ] && sleep 3" || true
shot installer-finish
wizard=$(setup_windows | head -1 || true)
[ -z "$wizard" ] || press "$wizard" Return
check "the finish page starts the tool" \
  "wait_for 90 \"xdotool search --onlyvisible --name '览川' >/dev/null\""

# With the tool running from the install folder: nothing is replaced or removed. A file the
# install would replace is marked to show it.
printf 'marked\r\n' >"$home/先看我.txt"
started=$SECONDS
"$wine" "$setup" /S && code=0 || code=$?
check "a silent install gives up while the tool runs (exit code 2)" "[ $code = 2 ]"
echo "the silent install gave up after $((SECONDS - started)) s"
check "... and replaces nothing" "[ \"\$(cat '$home/先看我.txt')\" = \$'marked\\r' ]"
"$wine" "$home/uninstall.exe" /S || true
sleep 15
check "a silent uninstall removes nothing while the tool runs" \
  "[ -f '$home/keyword-crawler.exe' ] && [ -f '$home/Qt6Core.dll' ] && [ -f '$home/uninstall.exe' ]"
# Interactively the user is asked, before any page; Escape (cancel) ends the setup untouched.
"$wine" "$setup" >/dev/null 2>&1 &
asking=$!
pids+=($asking)
check "an interactive install asks the user to close the tool" "wait_for 60 setup_windows >/dev/null"
sleep 2
shot installer-tool-running
question=$(setup_windows | head -1 || true)
[ -z "$question" ] || press "$question" Escape
check "... and, cancelled, ends without installing" \
  "wait_for 30 '! kill -0 $asking' && [ \"\$(cat '$home/先看我.txt')\" = \$'marked\\r' ]"
window=$(xdotool search --onlyvisible --name '览川' | head -1 || true)
[ -z "$window" ] || press "$window" Escape
wait_for 60 "! xdotool search --onlyvisible --name '览川' >/dev/null" || true

# The user's keyword files and names survive installing again and uninstalling.
printf 'mine\r\n' >"$home/data/jg-1.txt"
printf '3\r\n' >"$home/data/vexlo.txt"
"$wine" "$setup" /S
wait_for 30 "[ -f '$home/uninstall.exe' ]" || true
check "installing again keeps the keyword files" "[ \"\$(cat '$home/data/jg-1.txt')\" = \$'mine\\r' ]"
check "installing again keeps the settings file" "[ \"\$(cat '$home/data/vexlo.txt')\" = \$'3\\r' ]"
"$wine" "$home/uninstall.exe" /S
# The uninstaller runs on as a copy of itself; the Start-menu entry goes after the program's files.
wait_for 60 "[ ! -e '$home/keyword-crawler.exe' ] && [ ! -e '$home/uninstall.exe' ] && [ ! -e '$menu' ]" ||
  true
check "uninstalling takes the program away" "[ ! -e '$home/keyword-crawler.exe' ] && [ ! -e '$home/Qt6Core.dll' ]"
check "uninstalling takes the Start-menu entry away" "[ ! -e '$menu' ]"
check "uninstalling leaves data\\ as it is" "[ \"\$(cat '$home/data/jg-1.txt')\" = \$'mine\\r' ] && [ -f '$home/data/vexlo.txt' ]"
echo "windows installer test: $passed passed, $failed failed"
[ $failed -eq 0 ]
