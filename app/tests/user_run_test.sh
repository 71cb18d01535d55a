#!/usr/bin/env bash
# scripts/run for an ordinary user, on a throw-away account (useradd -m), run as root:
#   bash app/tests/user_run_test.sh BUILD
# BUILD is a build folder with keyword-crawler, kw_write_default_settings and demo-engine built.
# The user gets a copy of the scripts and of BUILD's install rules and executables in a folder of
# their own (the checkout may be unreadable for them), and scripts/run uses that copy through
# KEYWORD_CRAWLER_PREBUILT instead of building the project again.
#  1. A package missing and no sudo rights: the run stops with a message naming the package and
#     changes nothing (no home folder, no build folder, no desktop entry).
#  2. Everything there, under Xvfb: the run installs into the user's home, as the user, and the
#     window comes up, owned by the user.
#  3. Started as root through sudo: the tool is installed for the user who called sudo, never into
#     root's home.
set -euo pipefail
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null; then
  echo "SKIP: adding a user takes root"
  exit 77
fi
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*" >&2
  [ ! -f "$work/out" ] || sed 's/^/  | /' "$work/out" >&2
  exit 1
}
user=kwtest$$r$RANDOM
work=$(mktemp -d /tmp/kw-user-run.XXXXXX)
cleanup() {
  userdel -f -r "$user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
useradd -m -s /bin/bash "$user"
user_home=$(getent passwd "$user" | cut -d: -f6)
[ -d "$user_home" ] || fail "useradd made no home"

# The scripts and what the install rules read from the source; the install rules of the build and
# its three executables, with the paths moved to the copies.
src=$work/src
mkdir -p "$src/app" "$src/cmake" "$work/build/app" "$work/build/demo"
cp -r "$source_dir/scripts" "$source_dir/README.md" "$src/"
cp -r "$source_dir/app/desktop" "$source_dir/app/guide" "$src/app/"
cp "$source_dir/cmake/install_home.cmake" "$src/cmake/"
while IFS= read -r -d '' rules; do
  copy=$work/build/${rules#"$build"/}
  mkdir -p "$(dirname "$copy")"
  text=$(<"$rules")
  text=${text//"$build"/"$work/build"}
  text=${text//"$source_dir"/"$src"}
  printf '%s\n' "$text" >"$copy"
done < <(find "$build" -name cmake_install.cmake -print0)
for exe in app/keyword-crawler app/kw_write_default_settings demo/demo-engine; do
  cp "$build/$exe" "$work/build/$exe"
done
chown -R "$user:" "$work"
# The user's own environment: a platform chosen for the caller's tests (offscreen) would keep the
# window off the X server that step 2 looks at.
as_user() { runuser -u "$user" -- env -u QT_QPA_PLATFORM HOME="$user_home" "$@"; }

# 1. ninja-build missing (a dpkg-query that says so), and the user has no sudo rights.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for a in "$@"; do [ "$a" = ninja-build ] && exit 1; done
exec /usr/bin/dpkg-query "$@"
EOF
chmod 755 "$work/bin/dpkg-query"
rc=0
as_user PATH="$work/bin:$PATH" timeout 60 bash "$src/scripts/run" </dev/null >"$work/out" 2>&1 || rc=$?
[ $rc != 0 ] || fail "the run went on without a package"
grep -q "ninja-build" "$work/out" && grep -q "^Stopped: " "$work/out" ||
  fail "no message naming the missing package"
for made in "$user_home/keyword-crawler" "$src/build" "$user_home/.local"; do
  [ ! -e "$made" ] || fail "made without its packages: $made"
done

# 2. As the user under Xvfb: the window comes up, started from the user's home, then it is closed.
cat >"$work/start.sh" <<'EOF'
# Starts scripts/run, waits (bounded) for the tool's window, notes the process that owns it and
# closes the tool; the run's own exit then stops the demo engine.
src=$1
bash "$src/scripts/run" >"$2/out" 2>&1 &
run=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '相关关键词多层抓取' 2>/dev/null | head -n 1)
  [ -z "$window" ] && kill -0 $run 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  pkill -P $run 2>/dev/null
  wait $run
  exit 1
fi
tool=$(xdotool getwindowpid "$window")
ps -o uid=,args= -p "$tool" >"$2/tool"
kill "$tool"
wait $run
exit 0
EOF
chown "$user:" "$work/start.sh"
rm "$work/out"
as_user KEYWORD_CRAWLER_PREBUILT="$work/build" timeout 120 \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/start.sh" "$src" "$work" ||
  fail "the window did not come up"
read -r owner args <"$work/tool"
[ "$owner" = "$(id -u "$user")" ] || fail "the tool runs as user id $owner"
[ "$args" = "$user_home/keyword-crawler/keyword-crawler" ] || fail "the tool started is $args"
for f in keyword-crawler/keyword-crawler keyword-crawler/data/vexlo.txt \
  .local/share/applications/keyword-crawler.desktop; do
  [ "$(stat -c %U "$user_home/$f" 2>/dev/null)" = "$user" ] || fail "not the user's: ~/$f"
done

# 3. Through sudo (as sudo leaves it: root, with SUDO_USER naming the caller and root's HOME): the
# user's install is renewed, root's home gets nothing.
rm "$user_home/keyword-crawler/keyword-crawler"
mkdir "$work/root-home"
env -u DISPLAY -u WAYLAND_DISPLAY SUDO_USER="$user" HOME="$work/root-home" \
  KEYWORD_CRAWLER_PREBUILT="$work/build" timeout 60 bash "$src/scripts/run" \
  </dev/null >"$work/out" 2>&1 || true
grep -q "as $user" "$work/out" || fail "no word that the run is for $user"
[ "$(stat -c %U "$user_home/keyword-crawler/keyword-crawler" 2>/dev/null)" = "$user" ] ||
  fail "through sudo, the tool was not installed for the user"
[ -z "$(ls -A "$work/root-home")" ] || fail "through sudo, root's home got $(ls -A "$work/root-home")"
echo "user run test passed"
