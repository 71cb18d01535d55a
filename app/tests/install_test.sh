#!/usr/bin/env bash
# The install into a home folder, through scripts/install and scripts/uninstall on a built tree:
#   bash app/tests/install_test.sh BUILD
# A fresh home gets the tool, README, the delivered settings and the desktop entry; installing
# again replaces the executable and leaves data/ byte for byte and stamp for stamp; an earlier
# version's keyword files are copied in once; uninstalling keeps data/.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
exe=$build/app/keyword-crawler
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share
install() { bash "$source_dir/scripts/install" "$build" "$@"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Every file under a folder with its bytes' hash, modification time and mode.
snapshot() { (cd "$1" && find . -print0 | sort -z | xargs -0 stat -c '%n %s %Y.%y %a' &&
  find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# A fresh home, in a folder whose name needs quoting in the desktop entry.
home="$work/my home"
install "$home" "$work/no-old-data" >"$work/out"
[ -x "$home/keyword-crawler" ] || fail "no executable"
cmp -s "$exe" "$home/keyword-crawler" || fail "not the built executable"
cmp -s "$source_dir/README.md" "$home/README.md" || fail "no README"
settings=$home/data/vexlo.txt
[ "$(wc -l <"$settings")" = 23 ] && [ "$(grep -c $'\r$' "$settings")" = 23 ] ||
  fail "the settings file is not 23 CR LF lines"
iconv -f GBK -t UTF-8 "$settings" | grep -qx $'数码家电\r' || fail "the settings file is not GBK"
[ "$(ls "$home/data")" = vexlo.txt ] || fail "data/ holds more than the settings"
grep -q "Copied" "$work/out" && fail "migrated from a folder that does not exist"
entry=$XDG_DATA_HOME/applications/keyword-crawler.desktop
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
install "$home" "$work/old" >"$work/out"
[ "$(snapshot "$home/data")" = "$before" ] || fail "data/ changed by a second install"
cmp -s "$exe" "$home/keyword-crawler" || fail "the executable was not replaced"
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
# A build's own data folder holds only the delivered settings: nothing to migrate.
mkdir -p "$work/fresh-build-data" && cp "$settings" "$work/fresh-build-data/vexlo.txt"
install "$work/home3" "$work/fresh-build-data" >"$work/out"
grep -q "Copied" "$work/out" && fail "migrated a folder without keyword files"

# Uninstalling takes everything but data/.
bash "$source_dir/scripts/uninstall" "$home" >/dev/null
for f in "$home/keyword-crawler" "$home/README.md" "$entry" \
  "$XDG_DATA_HOME/icons/hicolor/scalable/apps/keyword-crawler.svg"; do
  [ ! -e "$f" ] || fail "left after uninstalling: $f"
done
[ "$(snapshot "$home/data")" = "$before" ] || fail "data/ changed by uninstalling"
echo "install test passed"
