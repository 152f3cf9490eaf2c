#!/usr/bin/env bash
# A longer fuzzing campaign than the test command's: builds the fuzz targets (clang, libFuzzer,
# ASan + UBSan, in build-fuzz/) and runs each named target (default: all of them) for
# CAMPAIGN_SECONDS (default 3600) with CAMPAIGN_JOBS parallel jobs (default 2). Each target
# keeps its corpus in build-fuzz/corpus/<target>/ (shared with the test command, so what a
# campaign finds is replayed by every later test run) and writes crashing inputs to
# build-fuzz/findings/<target>/. Ends with one line per target and exit status 1 when any
# target found something.
#
#   bash scripts/fuzz_campaign.sh                       # every target, an hour each
#   CAMPAIGN_SECONDS=600 bash scripts/fuzz_campaign.sh fuzz_login_reply fuzz_skin_xml
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${CAMPAIGN_SECONDS:-3600}
jobs=${CAMPAIGN_JOBS:-2}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEL_FUZZ=ON >/dev/null || exit 1
cmake --build build-fuzz -j"$jobs" --target fuzz_all >/dev/null || exit 1

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < build-fuzz/fuzz_targets.txt
fi

status=0
results=()
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  if [ ! -x build-fuzz/bin/"$target" ]; then
    results+=("$target: no such fuzz target"); status=1; continue
  fi
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  seeds=tests/fuzz/seeds/$target
  [ -d "$seeds" ] || seeds=
  echo "== $target: ${seconds}s, $jobs jobs"
  # -fork keeps going after a finding, so one campaign reports every distinct crash.
  build-fuzz/bin/"$target" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$findings/" "$corpus" $seeds >build-fuzz/"$target".campaign.log 2>&1
  found=$(find "$findings" -type f | wc -l)
  if [ "$found" -gt 0 ]; then
    results+=("$target: $found finding(s) in $findings (log build-fuzz/$target.campaign.log)")
    status=1
  else
    results+=("$target: nothing found, $(find "$corpus" -type f | wc -l) inputs in the corpus")
  fi
done

echo
printf '%s\n' "${results[@]}"
exit $status
