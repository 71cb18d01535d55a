#!/usr/bin/env bash
# The Windows test step's runner against a stand-in for wine: a start that failed before any test
# ran is tried again, a program whose tests failed is not.
set -uo pipefail
runner=$(dirname "$0")/../wine_test_program.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# case NAME EXPECTED_STATUS EXPECTED_STARTS SCRIPT: SCRIPT is the stand-in's body for each start
# (its start number in $n).
case_() {
  local name=$1 want_status=$2 want_starts=$3 body=$4
  rm -f "$work/starts"
  cat >"$work/wine" <<STANDIN
#!/usr/bin/env bash
echo x >>"$work/starts"
n=\$(wc -l <"$work/starts")
$body
STANDIN
  chmod +x "$work/wine"
  bash "$runner" "$work/wine" program.exe >"$work/out" 2>&1
  local status=$? starts
  starts=$(wc -l <"$work/starts")
  if [ "$status" -ne "$want_status" ] || [ "$starts" -ne "$want_starts" ]; then
    echo "FAILED: $name: status $status (want $want_status), started $starts times (want $want_starts)"
    cat "$work/out"
    failed=1
  else
    echo "ok: $name"
  fi
}
gtest_failure='echo "[==========] Running 2 tests from 1 test suite."; echo "[  FAILED  ] A.B"; exit 1'
case_ "passes at once" 0 1 'echo "[==========] Running 1 test"; exit 0'
case_ "a test failed: not run again" 1 1 "$gtest_failure"
case_ "a test failed on the second start" 1 2 \
  'if [ "$n" -eq 1 ]; then echo "wine client error:0: recvmsg: Connection reset by peer"; exit 1; fi
   '"$gtest_failure"
case_ "wine failed to start it once" 0 2 \
  'if [ "$n" -eq 1 ]; then echo "wine client error:0: recvmsg: Connection reset by peer" >&2; exit 1; fi
   echo "[==========] Running 1 test"; exit 0'
case_ "wine never started it" 3 3 'exit 3'
case_ "crashed after its first test began" 5 1 'echo "[ RUN      ] A.B"; exit 5'
exit "$failed"
