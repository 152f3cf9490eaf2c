#!/usr/bin/env bash
# Long-run figures of the publish engine (figures, not pass/fail), each against its goal:
#   1. one long broadcast: rtmpcastrel-publish, 1280x720 30 fps 2.5 Mb/s, a moving screen,
#      a tone on the microphone and --record, held to two cores: frames dropped (goal 0),
#      audio against video at the end, measured on the received stream (goal within 50 ms),
#      resident memory growth over the second half (goal under 2 %);
#   2. start/stop cycles in one process through the engine's C interface
#      (rtmpcastrel-publish --cycles): resident memory after the last cycle against the tenth
#      (goal within 5 MB);
#      and the same through the program's broadcast button (zel-bench-cycles: build/bin/zelcast
#      logged in through its launch link under its own Xvfb, clicked with xdotool, the RTMP
#      path through the fault proxy);
#   3. a dead link: the black-hole and cut cases of the engine's fault tests, repeated, with
#      the times they print: the last byte that left the engine (the fault proxy notes when
#      its receive buffer last grew) to the engine's new connection attempt (goal 3 s),
#      restore to live again (goal 2 s), cut to live again;
#   4. a throttle below the bit rate (1 Mb/s for 20 s under 2.5 Mb/s) through zel-fault-proxy,
#      the latency read from zel-bench-clock's blocks in the received stream
#      (scripts/bench/throttle_latency.py): back to normal after the lift (goal within 5 s);
#   5. real network faults in a network namespace of their own (engine_netfault_tests): a
#      pulled cable (nft drops every packet of the RTMP port; nginx-rtmp with its default
#      ping keeps the dead publisher) for LONGRUN_CABLE_SECONDS, 10 s and 120 s by default:
#      the first reconnection attempt after the pull, live again after the cable's return
#      (goal 5 s); a path narrowed to 1 Mb/s (tc htb) under 2.5 Mb/s: frames a second at the
#      server (goal 27 or more), largest gap (goal under 0.5 s), frames dropped (goal 3 % or
#      less), back to the room's rate after the path opens (goal 10 s);
#
#   LONGRUN_CABLE_SECONDS (default: "10 120") the pulled cables' lengths
#   BUILD_DIR (default: build)        where bin/rtmpcastrel-publish and bin/zel-peers are
#   LONGRUN_SECONDS (default: 600)    length of the long broadcast
#   LONGRUN_CYCLES (default: 200)     start/stop cycles
#   LONGRUN_CYCLE_SECONDS (default: 1.5)  length of one cycle's broadcast
#   LONGRUN_PROGRAM_CYCLES (default: 200) cycles through the program's button
#   LONGRUN_PROGRAM_HOLD_MS (default: 1000) how long each of them stays live
#   LONGRUN_FAULT_ROUNDS (default: 3) repetitions of the dead-link cases
#   BENCH_CORES (default: 0,1)        the cores the engine is held to
#   BENCH_KEEP=1                      keep the work folder with every log
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}
seconds=${LONGRUN_SECONDS:-600}
cycles=${LONGRUN_CYCLES:-200}
cycle_seconds=${LONGRUN_CYCLE_SECONDS:-1.5}
program_cycles=${LONGRUN_PROGRAM_CYCLES:-200}
program_hold_ms=${LONGRUN_PROGRAM_HOLD_MS:-1000}
fault_rounds=${LONGRUN_FAULT_ROUNDS:-3}
cores=${BENCH_CORES:-0,1}
tool=$build/bin/rtmpcastrel-publish
peers_tool=$build/bin/zel-peers
fault_tests=$build/bin/engine_integration_tests
netfault_tests=$build/bin/engine_netfault_tests
for program in "$tool" "$peers_tool" "$fault_tests" "$netfault_tests" "$build/bin/zel-fault-proxy" \
    "$build/bin/zel-bench-clock" "$build/bin/zel-bench-cycles"; do
    [ -x "$program" ] || { echo "bench: $program is missing; build first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/zellongrun.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "${BENCH_KEEP:-0}" = 1 ]; then
        echo "bench: logs kept in $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

"$peers_tool" --rtmp --pulse --xvfb 1280x720 --env-file "$work/peers.env" >"$work/peers.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/peers.env" ] && break
    sleep 0.1
done
[ -s "$work/peers.env" ] || { echo "bench: the peers did not start" >&2; cat "$work/peers.log" >&2; exit 2; }
set -a
# shellcheck disable=SC1091
. "$work/peers.env"
set +a

SDL_AUDIODRIVER=dummy ffplay -v error -nostats -an -noborder -left 0 -top 0 \
    -f lavfi -i testsrc2=size=1280x720:rate=30 >"$work/pattern.log" 2>&1 &
pids+=($!)
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=$((seconds + 600))" \
    -ac 2 -ar 44100 "$work/tone.wav"
paplay -d "$ZEL_PULSE_MIC_SINK" "$work/tone.wav" >"$work/paplay.log" 2>&1 &
pids+=($!)
sleep 1

resident_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

echo "== long broadcast: 1280x720 30 fps 2.5 Mb/s with --record, ${seconds} s, cores $cores"
taskset -c "$cores" "$tool" --url "$ZEL_RTMP_URL/live" --stream longrun --fps 30 \
    --bitrate 2500000 --keyint 90 --audio-bitrate 128000 --seconds "$seconds" \
    --record "$work/longrun.flv" >"$work/longrun.log" 2>&1 &
publisher=$!
pids+=($publisher)
started=$(date +%s)
: >"$work/rss.txt"
reader_started=0
while kill -0 "$publisher" 2>/dev/null; do
    elapsed=$(($(date +%s) - started))
    echo "$elapsed $(resident_kib "$publisher")" >>"$work/rss.txt"
    # The received stream's last seconds, for audio against video at the end.
    if [ "$reader_started" = 0 ] && [ "$elapsed" -ge $((seconds - 12)) ]; then
        ffmpeg -nostdin -v error -y -i "$ZEL_RTMP_URL/live/longrun" -c copy -t 8 \
            "$work/tail.flv" >"$work/tail.log" 2>&1 &
        pids+=($!)
        reader_started=1
    fi
    sleep 5
done
wait "$publisher" || true
sleep 2
ffprobe -v quiet -show_entries packet=codec_type,pts_time -of csv=p=0 "$work/tail.flv" \
    >"$work/tail.csv" 2>/dev/null || true
python3 - "$work/longrun.log" "$work/rss.txt" "$work/tail.csv" "$seconds" <<'PY'
import json, sys
log, rss_file, tail_file, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
lines = [l for l in open(log) if l.startswith("summary:")]
s = json.loads(lines[-1][lines[-1].index("{"):]) if lines else {}
print(f"frames: captured {s.get('captured')} of {int(seconds * 30)}, sent {s.get('sent')}, "
      f"dropped {s.get('dropped')} (goal 0), reconnections {s.get('reconnections')}")
rss = [tuple(map(int, l.split())) for l in open(rss_file) if len(l.split()) == 2 and int(l.split()[1]) > 0]
if rss:
    half = [r for r in rss if r[0] >= seconds / 2] or rss
    first, last = half[0][1], rss[-1][1]
    print(f"resident memory: {rss[0][1] / 1024:.1f} MB at start, {first / 1024:.1f} MB at "
          f"{half[0][0]} s, {last / 1024:.1f} MB at {rss[-1][0]} s: growth over the second half "
          f"{100 * (last - first) / first:+.2f} % (goal under 2 %)")
last = {}
for line in open(tail_file):
    parts = line.strip().split(",")
    if len(parts) >= 2 and parts[1] not in ("", "N/A"):
        last[parts[0]] = float(parts[1])
if "video" in last and "audio" in last:
    print(f"received stream's end: last video at {last['video']:.3f} s, last audio at "
          f"{last['audio']:.3f} s: audio against video {1000 * (last['audio'] - last['video']):+.0f} ms "
          f"(goal within 50 ms; one audio frame is 23 ms, one video frame 33 ms)")
else:
    print("received stream's end: not received")
PY

# Resident memory after each broadcast, from "after broadcast N resident K KiB" lines.
report_cycles() {
    python3 - "$1" <<'PY'
import re, sys
rss = {int(m.group(1)): int(m.group(2)) for m in
       (re.search(r"after broadcast (\d+) resident (\d+) KiB", l) for l in open(sys.argv[1])) if m}
if 10 in rss and rss:
    last = max(rss)
    steps = ", ".join(f"{n}: {rss[n] / 1024:.1f}" for n in sorted(rss) if n in (1, 2, 5, 10, 20, 50, 100, 150, last))
    print(f"resident MB after broadcast {steps}")
    print(f"after broadcast {last} against the tenth: {(rss[last] - rss[10]) / 1024:+.1f} MB "
          f"(goal within 5 MB)")
else:
    print("cycles: too few broadcasts finished")
PY
}

echo "== start/stop cycles: $cycles broadcasts of ${cycle_seconds} s in one engine, cores $cores"
taskset -c "$cores" "$tool" --url "$ZEL_RTMP_URL/live" --stream cycles --fps 30 \
    --bitrate 2500000 --keyint 90 --seconds "$cycle_seconds" --cycles "$cycles" \
    >"$work/cycles.log" 2>&1 || true
report_cycles "$work/cycles.log"

echo "== start/stop cycles through the program's broadcast button: $program_cycles broadcasts" \
    "of ${program_hold_ms} ms, through the fault proxy, cores $cores"
env -u DISPLAY taskset -c "$cores" "$build/bin/zel-bench-cycles" "$program_cycles" "$program_hold_ms" \
    >"$work/program-cycles.log" 2>"$work/program-cycles.err" ||
    echo "  (stopped early: see $work/program-cycles.err)"
report_cycles "$work/program-cycles.log"

echo "== dead link: black-hole and cut, ${fault_rounds} rounds"
"$fault_tests" --gtest_repeat="$fault_rounds" \
    --gtest_filter='EngineFaultTest.BlackHoled*:EngineFaultTest.Cut*' >"$work/faults.log" 2>&1 || true
python3 - "$work/faults.log" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
def figures(pattern):
    return [float(v) for v in re.findall(pattern, text)]
for name, values, goal in (
        ("last byte left to the new connection attempt",
         figures(r"attempt ([\d.]+) s after the last byte left"), 3),
        ("black-hole to the new connection attempt",
         figures(r"after the last byte left \(([\d.]+) s after the black-hole"), None),
        ("restore to live again", figures(r"live again ([\d.]+) s after restore"), 2),
        ("cut to live again", figures(r"cut: reconnected after ([\d.]+) s"), None)):
    if values:
        against = f" (goal {goal} s)" if goal else ""
        print(f"  {name}: {', '.join(f'{v:.2f}' for v in values)} s, worst {max(values):.2f} s{against}")
    else:
        print(f"  {name}: not measured")
PY
grep -q "FAILED" "$work/faults.log" && echo "  (a fault case failed: see $work/faults.log)"

echo "== throttle below the bit rate, then lifted, cores $cores"
BENCH_CORES=$cores BUILD_DIR=$build python3 scripts/bench/throttle_latency.py "$work" 1000 20 || true
echo "== real network faults in a namespace of their own, cores $cores"
for cable in ${LONGRUN_CABLE_SECONDS:-10 120}; do
    ZEL_TEST_CABLE_SECONDS=$cable taskset -c "$cores" "$netfault_tests" \
        --gtest_filter='*PulledCable*' >"$work/cable-$cable.log" 2>&1 || true
    python3 - "$work/cable-$cable.log" "$cable" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
first = re.search(r"first attempt ([\d.]+) s after the pull", text)
again = re.search(r"live again ([\d.]+) s after the cable's return", text)
show = lambda m: f"{float(m.group(1)):.2f} s" if m else "not measured"
print(f"  pulled cable {sys.argv[2]} s: first attempt {show(first)} after the pull, "
      f"live again {show(again)} after its return (goal 5 s)")
PY
    grep -q "FAILED" "$work/cable-$cable.log" && echo "  (the case failed: see $work/cable-$cable.log)"
done
taskset -c "$cores" "$netfault_tests" --gtest_filter='*Narrow*' >"$work/narrow.log" 2>&1 || true
python3 - "$work/narrow.log" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
fps = re.search(r"([\d.]+) frames a second at the server, largest gap ([\d.]+) s", text)
dropped = re.search(r"(\d+) of (\d+) frames dropped", text)
back = re.search(r"back to the room's rate ([\d.]+) s", text)
if fps:
    print(f"  narrowed to 1 Mb/s: {fps.group(1)} frames a second (goal 27), largest gap "
          f"{fps.group(2)} s (goal 0.5 s)")
if dropped:
    share = 100.0 * int(dropped.group(1)) / max(int(dropped.group(2)), 1)
    print(f"  dropped {dropped.group(1)} of {dropped.group(2)} frames, {share:.1f} % (goal 3 %)")
print(f"  back to the room's rate {back.group(1) + ' s' if back else 'not measured'} after the "
      "path opened (goal 10 s)")
PY
grep -q "FAILED" "$work/narrow.log" && echo "  (the case failed: see $work/narrow.log)"
exit 0
