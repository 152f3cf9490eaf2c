#!/usr/bin/env bash
# What the RTMP guard costs and what it spares: rtmpcastrel-publish at 1280x720 30 fps
# 2.5 Mb/s (a test picture that changes at every frame, under the peers' own Xvfb) to
# nginx-rtmp through the fault proxy, which puts a chunk-stream flood (65 535 streams, 9 MB)
# into the server's stream once live, or right after the handshake; then the same broadcast
# without a flood, with the CPU time of the guard's thread. Prints peak resident memory and
# the tool's summary (frames sent, dropped, reconnections) for each.
#
#   GUARD_BENCH_ROOT (default: build)  a build folder with bin/ and lib/ (the tool's)
#   BENCH_CORES (default: 2-14)        the cores to run on
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
tool_root=${GUARD_BENCH_ROOT:-$PWD/build}
cores=${BENCH_CORES:-2-14}
work=$(mktemp -d /tmp/zel-guard-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() { # file text
  for _ in $(seq 150); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.2; done
  echo "gave up waiting for '$2' in $1" >&2
  return 1
}

"$bin/zel-peers" --rtmp --pulse --xvfb 1280x720 --env-file "$work/env" >"$work/peers.log" 2>&1 &
pids+=($!)
wait_for "$work/peers.log" ready
set -a; . "$work/env"; set +a
rtmp_port=$(grep -o 'rtmp://127.0.0.1:[0-9]*' "$work/env" | head -1 | sed 's/.*://')
ffplay -loglevel quiet -f lavfi -i testsrc2=size=1280x720:rate=30 -fs >/dev/null 2>&1 &
pids+=($!)

# CPU milliseconds per second of each thread name of a process over `seconds`.
thread_cpu() { # pid seconds
  snapshot() {
    for task in /proc/"$1"/task/*; do
      echo "$(cat "$task/comm") $(awk '{print $14 + $15}' "$task/stat")"
    done | awk '{t[$1] += $2} END {for (k in t) print k, t[k]}' | sort
  }
  snapshot "$1" >"$work/cpu.a"; sleep "$2"; snapshot "$1" >"$work/cpu.b"
  join "$work/cpu.a" "$work/cpu.b" |
    awk -v s="$2" -v hz="$(getconf CLK_TCK)" '{d = ($3 - $2) * 1000 / hz / s; all += d;
      if ($1 ~ /^eng-(guard|send)$/) printf "  %s %.1f ms/s\n", $1, d}
      END {printf "  whole process %.1f ms/s\n", all}'
}

run() { # label flood(none|live|handshake)
  coproc PROXY { exec "$bin/zel-fault-proxy" "$rtmp_port"; }
  local proxy_pid=$PROXY_PID
  local line; read -r line <&"${PROXY[0]}"; local proxy_port=${line#port }
  [ "$2" = handshake ] && { echo "flood-after-handshake 65535" >&"${PROXY[1]}"; read -r line <&"${PROXY[0]}"; }
  taskset -c "$cores" /usr/bin/time -v "$tool_root/bin/rtmpcastrel-publish" \
    --url "rtmp://127.0.0.1:$proxy_port/live" --stream "g$2" --fps 30 --bitrate 2500000 \
    --seconds 40 >"$work/$2.log" 2>"$work/$2.time" &
  local tool=$!
  if [ "$2" != handshake ]; then
    wait_for "$work/$2.log" NetStream.Publish.Start
    sleep 3
  fi
  local tool_pid; tool_pid=$(pgrep -P "$tool" -x rtmpcastrel-pub || true)
  if [ "$2" = live ]; then
    echo "flood 65535" >&"${PROXY[1]}"; read -r line <&"${PROXY[0]}"
  elif [ "$2" = none ] && [ -n "$tool_pid" ]; then
    echo "$1: CPU over 30 s"; thread_cpu "$tool_pid" 30
  fi
  wait "$tool" || true
  echo "$1: peak resident $(awk -F': ' '/Maximum resident/ {print $2}' "$work/$2.time") KiB;" \
       "$(grep -o 'summary.*' "$work/$2.log")"
  grep -h "the connection is ended" "$work/$2.log" "$work/$2.time" | head -1 | sed 's/^/  /' || true
  kill "$proxy_pid" 2>/dev/null || true
  wait "$proxy_pid" 2>/dev/null || true
}

run "flood once live" live
run "flood after the handshake" handshake
run "no flood" none
