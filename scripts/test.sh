#!/usr/bin/env bash
# Sets everything up and runs every test:
#   1. build/       plain build: every suite (unit, integration, plain-only)
#   2. build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: the unit suites
#   3. build-fuzz/  clang + libFuzzer: each fuzz target for FUZZ_SECONDS (default 30)
#   4. build-tsan/  ThreadSanitizer: the threaded suites (scripts/test_tsan.sh)
#   and, after the plain build, the install test (tests/install/run.sh; root only)
#   5. build/       the Wayland session suite, as an unprivileged user (scripts/test_wayland.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

run_ctest() { # build-dir [ctest args...]
  local dir=$1; shift
  set +e
  ctest --test-dir "$dir" --output-on-failure --no-tests=ignore -j"$jobs" "$@" 2>&1 | tee -a "$summary"
  local rc=${PIPESTATUS[0]}
  set -e
  return "$rc"
}

status=0

echo "== plain build: every suite"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
run_ctest build || status=1

echo "== install test: the Debian package installed into this machine (root only)"
set +e
TEST_JOBS=$jobs bash tests/install/run.sh | tee -a "$summary"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
set -e

echo "== sanitizer build: unit suites"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
run_ctest build-asan -L unit || status=1
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

echo "== fuzz targets: ${fuzz_seconds}s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_FUZZ=ON >/dev/null
fuzz_passed=0 fuzz_failed=0
if [ -f build-fuzz/fuzz_targets.txt ]; then
  cmake --build build-fuzz -j"$jobs" --target fuzz_all
  while read -r target; do
    [ -n "$target" ] || continue
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    seeds=tests/fuzz/seeds/$target
    [ -d "$seeds" ] || seeds=
    if build-fuzz/bin/"$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
         -print_final_stats=0 "$corpus" $seeds >build-fuzz/"$target".log 2>&1; then
      echo "fuzz $target: passed"; fuzz_passed=$((fuzz_passed + 1))
    else
      echo "fuzz $target: FAILED"; tail -n 40 build-fuzz/"$target".log; fuzz_failed=$((fuzz_failed + 1))
      status=1
    fi
  done < build-fuzz/fuzz_targets.txt
fi

echo "== thread sanitizer build: the threaded suites"
tsan_passed=0 tsan_failed=0
set +e
ZEL_SETUP_DONE=1 TSAN_JOBS=$jobs bash scripts/test_tsan.sh | tee -a "$summary"
tsan_status=${PIPESTATUS[0]}
read -r tsan_passed tsan_failed < <(sed -n -E 's/^tsan: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$summary")
set -e
[ "$tsan_status" -eq 0 ] || status=1
# No count line: the build itself failed.
[ -n "$tsan_passed" ] || { tsan_passed=0; tsan_failed=1; }

echo "== Wayland session: screen capture through the portal (scripts/test_wayland.sh)"
set +e
ZEL_SETUP_DONE=1 bash scripts/test_wayland.sh | tee -a "$summary"
wayland_status=${PIPESTATUS[0]}
read -r wayland_passed wayland_failed < <(sed -n -E 's/^wayland: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$summary")
set -e
[ "$wayland_status" -eq 0 ] || status=1
[ -n "$wayland_passed" ] || { wayland_passed=0; wayland_failed=1; }

passed=0 failed=0
while read -r p f; do
  passed=$((passed + p)); failed=$((failed + f))
done < <(sed -n -E 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/p' "$summary" |
         awk '{print $1 - $2, $2}')
read -r install_passed install_failed < <(sed -n -E 's/^install: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$summary") || true
passed=$((passed + ${install_passed:-0})); failed=$((failed + ${install_failed:-1}))
passed=$((passed + fuzz_passed + tsan_passed + wayland_passed))
failed=$((failed + fuzz_failed + tsan_failed + wayland_failed))
echo
# Repeated at the end, where a short tail of the log still shows them.
grep -E '^[[:space:]]+[0-9]+ - .+ \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$summary" || true
grep -E '^(fuzz|tsan|wayland) .*FAILED|^\[  FAILED  \]' "$summary" | sort -u || true
echo "tests: $passed passed, $failed failed"
exit "$status"
