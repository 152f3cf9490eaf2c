#!/usr/bin/env bash
# Sets everything up, builds, starts the local peers (RTMP server, MQTT broker, room service,
# and a PulseAudio microphone when this machine has none) on the program's built-in addresses,
# then starts Zelcast logged in with the demo account "zeldemo", ready to go live.
# Without a display everything runs under Xvfb. Ctrl+C (or quitting Zelcast) stops it all.
# ZEL_KEEP_RUN=1 (or --keep) keeps the run's temporary folder (peer logs, usage records).
set -euo pipefail
cd "$(dirname "$0")/.."
keep_run=${ZEL_KEEP_RUN:-0}
for arg in "$@"; do
    case $arg in
        --keep) keep_run=1 ;;
        *) echo "usage: bash scripts/run.sh [--keep]" >&2; exit 2 ;;
    esac
done
started=$(date +%s.%N)
bash scripts/setup.sh
# ZEL_BUILD_DIR: another build folder than build/ (a developer's own).
build=${ZEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what runs here: the program, its engine and the peers (not the test programs).
if ! cmake --build "$build" -j"$(nproc)" --target zelcast RtmpCastrel zel-peers zel-roomservice \
        >"$build/run-build.log" 2>&1; then
    cat "$build/run-build.log" >&2
    echo "run: the build failed (above; also in $build/run-build.log)" >&2
    exit 1
fi

# The built-in endpoints of the program (its zelcast.ini defaults) and of the demo room.
rtmp_port=1935
mqtt_port=1883
room_port=8780
account=zeldemo
password=zeldemo

run_dir=$(mktemp -d /tmp/zelcast-run.XXXXXX)
env_file=$run_dir/peers.env
peer_args=(--rtmp "$rtmp_port" --mqtt "$mqtt_port" --room "$room_port"
           --records "$run_dir/zel-records.jsonl" --env-file "$env_file")

under_xvfb=0
has_microphone() {
    command -v pactl >/dev/null && pactl info >/dev/null 2>&1 &&
        pactl list short sources 2>/dev/null | awk '{print $2}' | grep -qv '\.monitor$'
}
if has_microphone; then
    echo "run: using this machine's PulseAudio microphone"
else
    peer_args+=(--pulse)
    echo "run: no microphone found; starting a PulseAudio null-sink microphone (\"Zel Test Microphone\")"
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "run: using display $DISPLAY"
else
    peer_args+=(--xvfb 1920x1080)
    under_xvfb=1
    echo "run: no display; running under Xvfb (1920x1080, not visible; watch the stream instead)"
fi

# Qt wants a private runtime folder; a plain login shell may have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$run_dir/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# What the peers say about themselves (one ended, one restarted) shows here too.
# In a session of their own, so that Ctrl+C at the terminal reaches the program only: the
# peers (the room service above all) must outlive it to take its last records; the clean-up
# stops them once it has gone. Their tee ignores Ctrl+C for the same reason.
setsid "$build"/bin/zel-peers "${peer_args[@]}" >"$run_dir/peers.log" \
    2> >(trap '' INT; exec tee -a "$run_dir/peers.log" >&2) &
peers=$!
program=
cleanup() {
    # A second Ctrl+C must not cut the clean-up short (the program gets it itself).
    trap '' INT TERM
    if [ -n "$program" ]; then
        # Its exit path (stop the broadcast, save the settings, post the records) takes under
        # two seconds; a second signal would cut it short.
        for _ in $(seq 1 50); do
            kill -0 "$program" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
    fi
    kill "$peers" 2>/dev/null || true
    wait "$peers" 2>/dev/null || true
    if [ "$keep_run" = 1 ]; then
        echo "run: kept $run_dir"
    else
        rm -rf "$run_dir"
    fi
}
trap cleanup EXIT
# Ctrl+C reaches the program from the terminal itself; a TERM for this script is passed on.
trap 'exit 130' INT
trap '[ -z "$program" ] || kill -TERM "$program" 2>/dev/null; exit 143' TERM

for _ in $(seq 1 300); do
    [ -s "$env_file" ] && break
    if ! kill -0 "$peers" 2>/dev/null; then
        echo "run: the local peers did not start: $(tail -n 1 "$run_dir/peers.log")" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$env_file" ]; then
    echo "run: the local peers were not ready within 30 s:" >&2
    cat "$run_dir/peers.log" >&2
    exit 1
fi
set -a
# shellcheck disable=SC1090
. "$env_file"
set +a

# The program's files (user_config.xml, usr/, DUMP.ini, video/) stay between runs here.
export ZEL_FILES_DIR=$PWD/$build/zelcast-files
mkdir -p "$ZEL_FILES_DIR"

# The launch-link hand-off: anything, "?", then base64 of "id=ACCOUNT&pwd=MD5(PASSWORD)".
digest=$(printf '%s' "$password" | md5sum | cut -d' ' -f1)
login_arg="zelcast://login?$(printf 'id=%s&pwd=%s' "$account" "$digest" | base64 -w0)"

echo "run: logging in as \"$account\" through the launch link; then click the start button to go live"
echo "run: watch the stream with:  ffplay rtmp://127.0.0.1:$rtmp_port/live/$account"
echo "run: usage records arrive in $run_dir/zel-records.jsonl (kept after the run with ZEL_KEEP_RUN=1)"
echo "run: try a server outage: kill \$ZEL_RTMP_PID ($ZEL_RTMP_PID); start it again: kill -USR1 $peers"
if [ "$under_xvfb" = 1 ]; then
    echo "run: the windows are on display $DISPLAY (see them: DISPLAY=$DISPLAY import -window root shot.png)"
fi
# In the background, so that Ctrl+C or a TERM reaches the clean-up at once.
"$build"/bin/zelcast "$login_arg" &
program=$!
# The time from the command to the program's first window, for whoever waits for it.
for _ in $(seq 1 300); do
    if xdotool search --onlyvisible --name '^(登录|Zelcast)$' >/dev/null 2>&1; then
        echo "run: the program's window is up after $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
        break
    fi
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
wait "$program"
