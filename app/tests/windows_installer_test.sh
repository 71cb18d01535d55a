#!/usr/bin/env bash
# The Windows installer under wine, as a user would run it silently: it installs for the current
# user without administrator rights into %LOCALAPPDATA%\Programs\keyword-crawler with the
# settings file in data\ and a Start-menu entry, the installed tool starts and shows its window,
# installing again keeps the user's keyword files, and uninstalling takes the program away and
# leaves data\ as it is.
#   bash app/tests/windows_installer_test.sh SETUP WINE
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

(cd "$home" && exec "$wine" keyword-crawler.exe >/dev/null 2>&1) &
tool=$!
pids+=($tool)
check "the installed tool shows its window" \
  "wait_for 90 \"xdotool search --onlyvisible --name '览川' >/dev/null\""
window=$(xdotool search --onlyvisible --name '览川' | head -1 || true)
[ -z "$window" ] || press "$window" Escape
wait_for 60 "! kill -0 $tool" || true
check "the installed tool ends when its window is closed" "! kill -0 $tool 2>/dev/null"

# The user's keyword files and names survive installing again and uninstalling.
printf 'mine\r\n' >"$home/data/jg-1.txt"
printf '3\r\n' >"$home/data/vexlo.txt"
"$wine" "$setup" /S
wait_for 30 "[ -f '$home/uninstall.exe' ]" || true
check "installing again keeps the keyword files" "[ \"\$(cat '$home/data/jg-1.txt')\" = \$'mine\\r' ]"
check "installing again keeps the settings file" "[ \"\$(cat '$home/data/vexlo.txt')\" = \$'3\\r' ]"
"$wine" "$home/uninstall.exe" /S
wait_for 60 "[ ! -e '$home/keyword-crawler.exe' ] && [ ! -e '$home/uninstall.exe' ]" || true
check "uninstalling takes the program away" "[ ! -e '$home/keyword-crawler.exe' ] && [ ! -e '$home/Qt6Core.dll' ]"
check "uninstalling takes the Start-menu entry away" "[ ! -e '$menu' ]"
check "uninstalling leaves data\\ as it is" "[ \"\$(cat '$home/data/jg-1.txt')\" = \$'mine\\r' ] && [ -f '$home/data/vexlo.txt' ]"
echo "windows installer test: $passed passed, $failed failed"
[ $failed -eq 0 ]
