#!/usr/bin/env bash
# The install into a home folder, through scripts/install and scripts/uninstall on a built tree:
#   bash app/tests/install_test.sh BUILD
# A fresh home gets the tool, its user guide, the delivered settings and the desktop entry, and the
# installed tool's help link 使用说明 opens that guide; installing
# again replaces the executable and leaves data/ byte for byte and stamp for stamp; an earlier
# version's keyword files are copied in once, as files, also from a linked folder; install and
# uninstall never touch a file of the user's, nor an entry of a tool installed elsewhere, and the
# install manifest lists nothing under data/; uninstalling keeps data/. The README an earlier
# version installed goes at the next install.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
exe=$build/app/keyword-crawler
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share
entry=$XDG_DATA_HOME/applications/keyword-crawler.desktop
install() { bash "$source_dir/scripts/install" "$build" "$@"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Every file under a folder with its bytes' hash, modification time and mode.
snapshot() { (cd "$1" && find . -print0 | sort -z | xargs -0 stat -c '%n %s %Y.%y %a' &&
  find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# A fresh home, in a folder whose name needs quoting in the desktop entry, that already holds a
# README.md of the user's.
home="$work/my home"
mkdir -p "$home" && echo "my notes" >"$home/README.md"
install "$home" "$work/no-old-data" >"$work/out"
[ -x "$home/keyword-crawler" ] || fail "no executable"
cmp -s "$exe" "$home/keyword-crawler" || fail "not the built executable"
guide=$home/使用说明.txt
cmp -s "$source_dir/app/guide/使用说明.txt" "$guide" || fail "no user guide"
[ ! -e "$home/keyword-crawler-README.md" ] || fail "the developers' README is installed"
[ "$(cat "$home/README.md")" = "my notes" ] || fail "the user's README.md was overwritten"
manifest=$(xargs -d '\n' realpath -m -- <"$build/install_manifest.txt" | sort)
[ "$manifest" = "$(printf '%s\n' "$home/keyword-crawler" "$guide" "$entry" \
  "$XDG_DATA_HOME/icons/hicolor/scalable/apps/keyword-crawler.svg" | sort)" ] ||
  fail "the install manifest: $manifest"
settings=$home/data/vexlo.txt
[ "$(wc -l <"$settings")" = 23 ] && [ "$(grep -c $'\r$' "$settings")" = 23 ] ||
  fail "the settings file is not 23 CR LF lines"
iconv -f GBK -t UTF-8 "$settings" | grep -qx $'数码家电\r' || fail "the settings file is not GBK"
[ "$(ls -A "$home/data")" = vexlo.txt ] || fail "data/ holds more than the settings"
grep -q "Copied" "$work/out" && fail "migrated from a folder that does not exist"
[ -f "$XDG_DATA_HOME/icons/hicolor/scalable/apps/keyword-crawler.svg" ] || fail "no icon"
grep -qx 'Exec="'"$home"'/keyword-crawler"' "$entry" || fail "Exec: $(grep Exec= "$entry")"
grep -qx 'Categories=Network;Utility;' "$entry" || fail "categories"
grep -qx 'Icon=keyword-crawler' "$entry" || fail "icon name"
grep -q '^Comment\[zh_CN\]=' "$entry" && grep -q '^Comment=' "$entry" || fail "comments"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi

# Installing over it: the executable is replaced, data/ is untouched, also the settings file the
# user changed; no migration into a home that has data/.
printf 'changed\r\n' >"$settings"
printf 'seed\r\n' >"$home/data/zz-1.txt"
mkdir -p "$work/old" && printf 'old\r\n' >"$work/old/jg-2.txt"
before=$(snapshot "$home/data")
sleep 1.1 # a rewrite would show in the modification times
echo stale >"$home/keyword-crawler"
echo "an earlier version's README" >"$home/keyword-crawler-README.md"
install "$home" "$work/old" >"$work/out"
[ "$(snapshot "$home/data")" = "$before" ] || fail "data/ changed by a second install"
cmp -s "$exe" "$home/keyword-crawler" || fail "the executable was not replaced"
[ ! -e "$home/keyword-crawler-README.md" ] || fail "the earlier version's README is left"
grep -q "Copied" "$work/out" && fail "migrated into a home that has data/"

# Migration: an earlier version's data folder is copied into a home without data/, once, in one
# line, and stays where it was.
printf 'seeds\r\n' >"$work/old/zz-2.txt"
printf '1\r\n' >"$work/old/vexlo.txt"
old_before=$(snapshot "$work/old")
install "$work/home2" "$work/old" >"$work/out"
[ "$(grep -c "Copied" "$work/out")" = 1 ] || fail "no one-line migration note: $(cat "$work/out")"
diff -r "$work/old" "$work/home2/data" || fail "migrated files differ"
[ "$(snapshot "$work/old")" = "$old_before" ] || fail "the old data folder changed"
install "$work/home2" "$work/old" >"$work/out"
grep -q "Copied" "$work/out" && fail "migrated twice"
# An old data folder that is a link (build/app/app/data -> elsewhere): its files are copied, the
# new data/ is a folder of its own; a keyword file that is itself a link is not followed out.
mkdir -p "$work/kept-data" "$work/linked-build/app" && printf 'a\r\n' >"$work/kept-data/zz-1.txt"
echo outside >"$work/outside.txt"
ln -s "$work/outside.txt" "$work/kept-data/jg-1.txt"
ln -s "$work/kept-data" "$work/linked-build/app/data"
install "$work/home4" "$work/linked-build/app/data" >"$work/out" 2>&1
grep -q "Copied" "$work/out" || fail "no migration from a linked folder: $(cat "$work/out")"
[ -d "$work/home4/data" ] && [ ! -L "$work/home4/data" ] || fail "the new data/ is a link"
find "$work/home4/data" -type l | grep -q . && fail "a link was copied into data/"
cmp -s "$work/kept-data/zz-1.txt" "$work/home4/data/zz-1.txt" || fail "linked folder's files"
grep -q "jg-1.txt" "$work/out" || fail "the link left out is not named: $(cat "$work/out")"
# Only links as keyword files: nothing is copied, and the install says why.
mkdir -p "$work/only-links" && ln -s "$work/outside.txt" "$work/only-links/zz-1.txt"
install "$work/home5" "$work/only-links" >"$work/out" 2>&1
grep -q "Copied" "$work/out" && fail "migrated links"
grep -q "links" "$work/out" || fail "no word on the links left out: $(cat "$work/out")"
[ "$(ls -A "$work/home5/data")" = vexlo.txt ] || fail "home5/data holds more than the settings"
[ "$(cat "$work/outside.txt")" = outside ] || fail "the file a link names changed"
# A folder or a link where the tool's own files go is the user's: the install stops and the
# uninstall keeps it (a link is never written through).
mkdir -p "$work/home6/keyword-crawler" "$work/home7"
echo mine >"$work/mine.txt" && ln -s "$work/mine.txt" "$work/home7/使用说明.txt"
for taken in home6 home7; do
  install "$work/$taken" "$work/no-old-data" >"$work/out" 2>&1 && fail "installed over $taken's file"
  bash "$source_dir/scripts/uninstall" "$work/$taken" >/dev/null
done
[ -d "$work/home6/keyword-crawler" ] && [ "$(cat "$work/home7/使用说明.txt")" = mine ] ||
  fail "the user's folder or link was touched"
# A build's own data folder holds only the delivered settings: nothing to migrate.
mkdir -p "$work/fresh-build-data" && cp "$settings" "$work/fresh-build-data/vexlo.txt"
install "$work/home3" "$work/fresh-build-data" >"$work/out"
grep -q "Copied" "$work/out" && fail "migrated a folder without keyword files"

# The installed tool's help link 使用说明 opens the installed guide: the tool runs on a virtual
# display of the test's own, with an xdg-open that notes the file it is asked to open, and the
# link is clicked where the window shows it.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'OPEN'
#!/usr/bin/env bash
path=${1#file://}
printf '%b\n' "${path//%/\\x}" >>"$OPENED"
OPEN
chmod +x "$work/bin/xdg-open"
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
read -r -t 20 display <&3 || fail "no virtual display"
DISPLAY=:$display PATH=$work/bin:$PATH XDG_CURRENT_DESKTOP= OPENED=$work/opened \
  "$work/home3/keyword-crawler" >"$work/tool.log" 2>&1 &
tool=$!
window=
for _ in $(seq 120); do
  window=$(DISPLAY=:$display xdotool search --onlyvisible --name '览川' 2>/dev/null | head -1) || true
  [ -z "$window" ] || break
  sleep 0.5
done
[ -n "$window" ] || fail "the installed tool showed no window: $(cat "$work/tool.log")"
# The row of links ends with 使用说明, at x 287-334 of the window.
DISPLAY=:$display xdotool mousemove --window "$window" 310 432 click 1
for _ in $(seq 60); do
  [ ! -s "$work/opened" ] || break
  sleep 0.5
done
kill $tool 2>/dev/null || true
wait $tool 2>/dev/null || true
[ "$(cat "$work/opened" 2>/dev/null)" = "$work/home3/使用说明.txt" ] ||
  fail "the help link opened: $(cat "$work/opened" 2>/dev/null)"
[ -s "$work/home3/使用说明.txt" ] || fail "the guide the link opens is not there"

# Uninstalling takes the tool's own files and keeps data/ and the user's README.md; the desktop
# entry goes with the home it starts, not with another one.
install "$home" "$work/no-old-data" >/dev/null
bash "$source_dir/scripts/uninstall" "$work/home5" >/dev/null
[ -f "$entry" ] || fail "uninstalling another home took this home's entry"
[ -e "$work/home5/keyword-crawler" ] && fail "home5 not uninstalled"
bash "$source_dir/scripts/uninstall" "$home" >/dev/null
for f in "$home/keyword-crawler" "$guide" "$entry" \
  "$XDG_DATA_HOME/icons/hicolor/scalable/apps/keyword-crawler.svg"; do
  [ ! -e "$f" ] || fail "left after uninstalling: $f"
done
[ "$(cat "$home/README.md")" = "my notes" ] || fail "uninstalling took the user's README.md"
[ "$(snapshot "$home/data")" = "$before" ] || fail "data/ changed by uninstalling"
echo "install test passed"
