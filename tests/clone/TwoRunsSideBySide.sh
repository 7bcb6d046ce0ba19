#!/usr/bin/env bash
# Two operators' programs started with scripts/run beside each other: each in
# a working directory of its own gets a live simulator on a line of its own
# that answers the board's hello; a second one in the same working directory
# is refused with a sentence saying why and what to do.
# Usage: TwoRunsSideBySide.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src="$1"
export SMT_BUILD_DIR="$2"
export QT_QPA_PLATFORM=offscreen
tmp="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null; done
  sleep 0.3
  for p in "${pids[@]}"; do kill -9 -- -"$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$tmp"/*.out "$tmp"/*/smt-sim.log; do [ -e "$f" ] && { echo "== $f"; cat "$f"; }; done; exit 1; }

start_run() {  # name: starts scripts/run in working directory $tmp/name, in a process group of its own
  setsid env SMT_WORKDIR="$tmp/$1" "$src/scripts/run" >"$tmp/$1.out" 2>&1 </dev/null &
  pids+=($!)
}

wait_for_sim() {  # name
  for _ in $(seq 1 300); do
    grep -qs "Board simulator running" "$tmp/$1.out" && return 0
    sleep 0.1
  done
  return 1
}

# The board's hello on the simulator's serial line: some answer must come back.
hello_answered() {  # path of the line
  local line="$1" got
  exec 3<>"$line" || return 1
  stty -F "$line" raw -echo 2>/dev/null
  printf '\xEE\x00\x02\x00\x02\xFF\xFC\xFF\xFF' >&3
  got="$(timeout 3 dd bs=1 count=1 <&3 2>/dev/null | od -An -tx1 | tr -d ' \n')"
  exec 3>&-
  [ -n "$got" ]
}

start_run first
wait_for_sim first || fail "the first simulator did not start"

# The same working directory a second time: refused, saying why.
setsid env SMT_WORKDIR="$tmp/first" "$src/scripts/run" >"$tmp/same.out" 2>&1 </dev/null &
same=$!
pids+=($same)
for _ in $(seq 1 300); do kill -0 "$same" 2>/dev/null || break; sleep 0.1; done
kill -0 "$same" 2>/dev/null && fail "a second program in the same working directory was started"
wait "$same"
[ $? -ne 0 ] || fail "a second program in the same working directory was started"
grep -q "Another program is already running in the working directory" "$tmp/same.out" ||
  fail "the refusal does not say why"

start_run second
wait_for_sim second || fail "the second simulator did not start beside the first"

sleep 1
for n in first second; do
  link="$tmp/$n/sim-com"
  [ -e "$link" ] || fail "$n: no simulator line $link"
  hello_answered "$link" || fail "$n: the simulator on $link does not answer the hello"
done
[ "$(readlink "$tmp/first/sim-com")" != "$(readlink "$tmp/second/sim-com")" ] || fail "both programs share one line"
# Both programs still running.
for i in 0 2; do kill -0 "${pids[$i]}" 2>/dev/null || fail "program $i ended"; done
echo "two programs side by side: both simulators answer; a third in a taken directory is refused"
