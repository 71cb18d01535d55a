#!/usr/bin/env bash
# Runs one Windows test program under wine for CTest, as the Windows build's emulator:
#   bash testing/wine_test_program.sh WINE PROGRAM [ARGUMENT...]
# Wine sometimes fails to start a program at all (it ends before the program printed anything,
# e.g. "wine client error:0: recvmsg: Connection reset by peer"): such a start is tried again, up
# to three times in all. A program that printed a GoogleTest line has run its tests, so its own
# status is the result, passed or failed, and it is never run again. Every attempt's output is
# printed.
set -uo pipefail
wine=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
  "$wine" "$@" >"$log" 2>&1
  status=$?
  cat "$log"
  if [ "$status" -eq 0 ] || grep -qE '^\[(==========|----------| RUN      )\]' "$log"; then
    exit "$status"
  fi
  echo "== wine did not start $(basename "$1") (status $status, no test ran): attempt $attempt of 3"
done
exit "$status"
