#!/usr/bin/env bash
# Benchmark of the publish engine (rtmpcastrel-publish) against the ffmpeg program doing the
# same work and against the floor (the same x264 and AAC encoding from raw input, no capture,
# no network; as fast as it can and held to real time), at 640x360@30, 1280x720@30,
# 1920x1080@30 and 1280x720@60 on an Xvfb screen with a local nginx-rtmp and a PulseAudio
# null-sink microphone; alternating, one at a time, each held to the same two cores. Prints per size CPU seconds per broadcast second and the
# ratios, skipped capture slots and dropped frames, process start to
# "NetStream.Publish.Start", glass-to-glass latency (median and 99th percentile, read back
# from zel-bench-clock's time blocks in the received stream) and peak resident memory; then
# a still slide and typing against a moving picture, and large screens shared whole.
# The work is done by scripts/bench/engine_bench.py (see its head).
#
#   BUILD_DIR (default: build)         where bin/rtmpcastrel-publish, zel-peers, zel-bench-clock are
#   BENCH_SECONDS (default: 20)        length of one broadcast
#   BENCH_ROUNDS (default: 2)          rounds of engine, ffmpeg, floor, paced floor per size
#   BENCH_CORES (default: 0,1)         the cores the engine, ffmpeg and the floor are held to
#   BENCH_RECEIVER_CORES (default: 2,3) the cores of the latency receiver
#   BENCH_AUX_CORES (default: the others) the cores of Xvfb, the peers, the pattern and the clock
#   BENCH_COMPARE=0                    the engine alone at the screen sizes (long skipped-slot runs)
#   BENCH_SIZES (default: "640x360@30 1280x720@30 1920x1080@30 1280x720@60")
#   BENCH_FILE=0, BENCH_PROGRAM=0   leave out the media-file source, the program's figures
#                                      (start, memory idle, and live at 1280x720@30 with the
#                                      preview: its own threads' CPU against the engine's)
#   BENCH_SCENES (default: "1280x720@30 1920x1080@30") moving, still slide and typing, each
#                                      size; "" leaves them out
#   BENCH_OBS=0                        leave OBS Studio out of those (it is left out when
#                                      Debian's obs-studio is not installed)
#   BENCH_LARGE (default: "2560x1440>1280x720 3840x2160>1280x720 3840x2160>1920x1080") the
#                                      whole of a large screen scaled; "" leaves them out (and
#                                      the Xvfb screen at 1920x1080 instead of 3840x2160)
#   BENCH_WAYLAND=1                    instead of all the above: the Wayland desktop's capture
#                                      path (screen-cast portal and PipeWire, in a headless sway
#                                      session of its own as ZEL_WAYLAND_USER, default nobody)
#                                      beside the XShm path (Xvfb) at 1280x720@30, the same
#                                      moving pattern and clock on both: CPU, skipped slots,
#                                      glass-to-glass, and the portal/XShm CPU ratio
#   BENCH_KEEP=1                       keep the work folder with every run's log
#   BENCH_SMAPS=FILE                   the live program's /proc/PID/smaps, copied when measured
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/bench/engine_bench.py "$@"
