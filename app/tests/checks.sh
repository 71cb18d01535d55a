# What the shell tests that run the real program share, sourced by them: the counts of checks, a
# check, and waiting for a condition.
passed=0
failed=0
# check NAME COMMAND: counts the check as passed when COMMAND succeeds, else names it.
check() {
  if eval "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1" >&2
  fi
}
# Waits up to $1 seconds for the command $2 to succeed.
wait_for() {
  local until=$((SECONDS + $1))
  while ! eval "$2" 2>/dev/null; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}
