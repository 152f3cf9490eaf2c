#!/usr/bin/env bash
# Tally flood figures (figures, not pass/fail): build/bin/zelcast logged in through its launch
# link on its own Xvfb, the room's light topic flooded with light messages (preview and
# programme in turn) by zel-bench-tally-flood, against the goals: 100 000 messages a second
# for 60 s leave resident memory within 10 MB of the start, a click acts within 200 ms (the
# time from a click on "setting" to the settings dialog, before the flood and during it: the
# difference is the flood's), the program ends within 2 s of SIGTERM sent during the flood.
# Three runs:
#   1. mosquitto, a publisher of the harness's own (MqttFlood: raw MQTT at a steady pace),
#      with a tray (trayer) and a window manager (openbox), so that light changes also change
#      the tray icon;
#   2. the same on a bare X server;
#   3. the harness's hostile broker (3.1.1 only, so no packet size limit) sending the flood
#      itself, with the tray and window manager; TALLY_HOSTILE_RATE (default 1000000) is more
#      than the client reads, so it sends as fast as the client reads.
#
#   BUILD_DIR (default: build)       where bin/zel-bench-tally-flood and bin/zelcast are
#   TALLY_RATE (default: 100000)     messages a second for runs 1 and 2
#   TALLY_SECONDS (default: 60)      length of each flood
#   TALLY_RUNS (default: "1 2 3")    which runs
#   BENCH_CORES                      cores to hold everything to (taskset), when set
#   ZEL_BENCH_ATTACH                 a command run with the program's process id before the
#                                    flood (ZEL_BENCH_ATTACH="heaptrack -p" for a heap profile)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-$(pwd)/build}
tool=$build/bin/zel-bench-tally-flood
[ -x "$tool" ] || { echo "bench: $tool is missing; build first" >&2; exit 2; }
rate=${TALLY_RATE:-100000}
hostile_rate=${TALLY_HOSTILE_RATE:-1000000}
seconds=${TALLY_SECONDS:-60}
pin=()
[ -n "${BENCH_CORES:-}" ] && pin=(taskset -c "$BENCH_CORES")

status=0
for run in ${TALLY_RUNS:-1 2 3}; do
    case $run in
    1) args=(mosquitto desktop "$rate") ;;
    2) args=(mosquitto bare "$rate") ;;
    3) args=(hostile desktop "$hostile_rate") ;;
    *) echo "bench: no run $run" >&2; exit 2 ;;
    esac
    echo "== run $run: ${args[*]} $seconds s"
    "${pin[@]}" "$tool" "${args[@]}" "$seconds" || status=1
done
exit $status
