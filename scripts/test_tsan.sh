#!/usr/bin/env bash
# ThreadSanitizer build (build-tsan/, g++, Debug, -fsanitize=thread) of the suites whose code
# runs on several threads: the engine (its pieces, and the library and rtmpcastrel-publish
# against real peers), the capture proxy, the tally client, the usage records, the toolkit's
# message passing, the metrics sampler and the single-instance socket. Any report fails the
# run. scripts/test.sh runs it as its last stage (about 9 minutes on 2 cores: 4.5 to build, 4
# to run).
#
#   TSAN_FILTER (default: every case but the one that opens Qt's own file dialog, whose
#                file-system thread races inside uninstrumented Qt)
#                                      a gtest filter for all of the programs
#   TSAN_JOBS (default: all cores)     build jobs
#   ZEL_SETUP_DONE=1                   skip scripts/setup.sh (the test command ran it)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[ "${ZEL_SETUP_DONE:-0}" = 1 ] || bash scripts/setup.sh

jobs=${TSAN_JOBS:-$(nproc)}
programs=(engine_unit_tests engine_microphone_tests engine_integration_tests proxy_tests tally_unit_tests
          tally_broker_tests zel_usage_envelope_test zel_usage_post_test zel_toolkit_tests
          zel_toolkit_shutdown_tests sampler_tests install_paths_test)

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target "${programs[@]}" rtmpcastrel-publish RtmpCastrel zel-peers

# halt_on_error: a report is a failure, not a line in a log nobody reads.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
passed=0 failed=0
for program in "${programs[@]}"; do
  log=build-tsan/$program.log
  if build-tsan/bin/"$program" --gtest_filter="${TSAN_FILTER:-*:-DialogTest.OpenFileDialogShowsTheFilterAndCancels}" >"$log" 2>&1; then
    echo "tsan $program: passed"; passed=$((passed + 1))
  else
    echo "tsan $program: FAILED"; grep -A 30 -m 1 "WARNING: ThreadSanitizer" "$log" || tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done
echo
echo "tsan: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
