#!/usr/bin/env bash
# Benchmark of the publish engine against the ffmpeg program doing the same work: a moving
# 1280x720 test pattern on an Xvfb screen, published to a local nginx-rtmp at 30 fps with
# libx264 veryfast (zerolatency), 2.5 Mb/s constant rate, key-frame interval 90, and AAC
# 128 kb/s from a PulseAudio null-sink microphone playing a tone; then the same from a
# 1280x720 30 fps media file (ffmpeg: -re -i FILE). A = rtmpcastrel-publish, B = ffmpeg;
# alternating A B A B, one at a time, each limited to two cores (taskset).
# Prints CPU seconds per broadcast second of each, their ratio, frames dropped, and the
# engine's time from Start to "NetStream.Publish.Start". The screen rounds run a third
# broadcast, the engine drawing its preview into a 640x360 window, and print what the
# preview costs.
#
#   BUILD_DIR (default: build)  where bin/rtmpcastrel-publish and bin/zel-peers are
#   BENCH_SECONDS (default: 20) length of one broadcast
#   BENCH_ROUNDS (default: 2)   number of A B pairs
#   BENCH_CORES (default: 0,1)  the cores both programs are held to
#   BENCH_KEEP=1                keep the work folder with every run's log
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}
seconds=${BENCH_SECONDS:-20}
rounds=${BENCH_ROUNDS:-2}
cores=${BENCH_CORES:-0,1}
tool=$build/bin/rtmpcastrel-publish
peers_tool=$build/bin/zel-peers
for program in "$tool" "$peers_tool"; do
    [ -x "$program" ] || { echo "bench: $program is missing; build first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/zelbench.XXXXXX)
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
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=$((seconds * rounds * 4 + 60))" \
    -ac 2 -ar 44100 "$work/tone.wav"
paplay -d "$ZEL_PULSE_MIC_SINK" "$work/tone.wav" &
pids+=($!)
sleep 1

TIMEFORMAT='%U %S'

# The preview's window, as the program's media host: 640x360, over the pattern's middle.
display -title zelbenchpreview -geometry 640x360+640+360 -size 640x360 xc:black \
    >"$work/preview.log" 2>&1 &
pids+=($!)
preview=""
for _ in $(seq 100); do
    preview=$(xdotool search --onlyvisible --name '^zelbenchpreview$' 2>/dev/null | head -1 || true)
    [ -n "$preview" ] && break
    sleep 0.1
done
[ -n "$preview" ] || { echo "bench: no preview window" >&2; exit 2; }

# The media-file source: a moving 1280x720 30 fps picture with a tone, longer than a run.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$((seconds + 10))" \
    -f lavfi -i "sine=frequency=660:duration=$((seconds + 10))" -c:v libx264 -preset fast \
    -b:v 4M -c:a aac -b:a 128k -shortest "$work/clip.mp4"

# run_a SCENARIO N ARGS...: one engine broadcast; appends "cpu dropped publish_ms captured"
# to SCENARIO-a.txt.
run_a() {
    local scenario=$1 round=$2 log=$work/$1-a$2.log cpu
    shift 2
    cpu=$( { time taskset -c "$cores" "$tool" --url "$ZEL_RTMP_URL/live" \
        --stream "${scenario}a$round" --fps 30 --bitrate 2500000 --keyint 90 \
        --audio-bitrate 128000 --seconds "$seconds" "$@" >"$log" 2>&1; } 2>&1 |
        awk '{print $1 + $2}')
    python3 - "$log" "$cpu" >>"$work/$scenario-a.txt" <<'EOF'
import json, sys
log, cpu = sys.argv[1], float(sys.argv[2])
line = [l for l in open(log) if l.startswith("summary:")][-1]
s = json.loads(line[line.index("{"):])
print(cpu, s["dropped"], s["publishStartMs"], s["captured"])
EOF
}

# run_b SCENARIO N INPUT...: the ffmpeg program with the same options; appends
# "cpu dropped encoded" to SCENARIO-b.txt.
# -thread_queue_size: with the default of 8 packets the two live inputs starve each other and
# ffmpeg encodes a fraction of the frames (about 5 a second here), which would compare
# nothing; with room in its queues it does the whole work.
run_b() {
    local scenario=$1 round=$2 log=$work/$1-b$2.log cpu
    shift 2
    cpu=$( { time taskset -c "$cores" ffmpeg -nostdin -hide_banner -loglevel error -stats \
        "$@" \
        -c:v libx264 -preset veryfast -tune zerolatency -b:v 2500k -maxrate 2500k -bufsize 2500k \
        -g 90 -pix_fmt yuv420p -c:a aac -b:a 128k -ar 44100 -ac 2 -t "$seconds" \
        -f flv "$ZEL_RTMP_URL/live/${scenario}b$round" >"$log" 2>&1; } 2>&1 |
        awk '{print $1 + $2}')
    local dropped encoded
    # ffmpeg prints drop= only once it has dropped something.
    dropped=$(tr '\r' '\n' <"$log" | grep -o 'drop=[0-9]*' | tail -1 | cut -d= -f2 || true)
    encoded=$(tr '\r' '\n' <"$log" | grep -o 'frame= *[0-9]*' | tail -1 | tr -dc '0-9' || true)
    echo "$cpu ${dropped:-0} ${encoded:-0}" >>"$work/$scenario-b.txt"
}

for round in $(seq "$rounds"); do
    run_a screen "$round" --mic default
    run_a preview "$round" --mic default --preview "$preview"
    run_b screen "$round" \
        -thread_queue_size 1024 -f x11grab -framerate 30 -video_size 1280x720 -i "$DISPLAY" \
        -thread_queue_size 1024 -f pulse -i "$ZEL_PULSE_MIC"
done
for round in $(seq "$rounds"); do
    run_a file "$round" --mic none --size 1280x720 --file "$work/clip.mp4"
    run_b file "$round" -re -i "$work/clip.mp4"
done

python3 - "$work/screen-a.txt" "$work/preview-a.txt" "$seconds" <<'EOF'
import sys
plain = [float(l.split()[0]) for l in open(sys.argv[1])]
shown = [float(l.split()[0]) for l in open(sys.argv[2])]
seconds = float(sys.argv[3])
a, p = sum(plain) / (len(plain) * seconds), sum(shown) / (len(shown) * seconds)
print(f"== preview: engine {a:.3f} CPU s per broadcast s without, {p:.3f} with a 640x360 "
      f"preview; cost {100 * (p - a) / a:.1f} % (target <= 10 %)")
EOF

for scenario in screen file; do
    python3 - "$work/$scenario-a.txt" "$work/$scenario-b.txt" "$seconds" "$cores" "$scenario" <<'EOF'
import sys
a = [list(map(float, l.split())) for l in open(sys.argv[1])]
b = [list(map(float, l.split())) for l in open(sys.argv[2])]
seconds, cores, scenario = float(sys.argv[3]), sys.argv[4], sys.argv[5]
print(f"== {scenario} source, 1280x720 30 fps, {seconds:.0f} s per run, cores {cores}")
for i, (ra, rb) in enumerate(zip(a, b), 1):
    print(f"round {i}: engine {ra[0] / seconds:.3f} cpu-s/s (dropped {int(ra[1])}, "
          f"publish start {int(ra[2])} ms, captured {int(ra[3])}/{int(seconds * 30)}); "
          f"ffmpeg {rb[0] / seconds:.3f} cpu-s/s (dropped {int(rb[1])}, "
          f"encoded {int(rb[2])}/{int(seconds * 30)})")
ea = sum(r[0] for r in a) / (len(a) * seconds)
eb = sum(r[0] for r in b) / (len(b) * seconds)
print(f"engine: {ea:.3f} CPU s per broadcast s; ffmpeg: {eb:.3f}; ratio {ea / eb:.2f} "
      f"(target <= 0.80)")
print(f"frames dropped: engine {int(sum(r[1] for r in a))}, ffmpeg {int(sum(r[1] for r in b))}")
print("publish start (Start to NetStream.Publish.Start): "
      + ", ".join(f"{int(r[2])} ms" for r in a) + " (target < 300 ms)")
EOF
done
