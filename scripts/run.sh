#!/usr/bin/env bash
# Sets everything up, builds, starts the local peers (RTMP server, MQTT broker, room service,
# and a PulseAudio microphone when this machine has none) on the program's built-in addresses,
# then starts Zelcast logged in with the demo account "zeldemo", ready to go live.
# Without a display everything runs under Xvfb. Ctrl+C (or quitting Zelcast) stops it all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# ZEL_BUILD_DIR: another build folder than build/ (a developer's own).
build=${ZEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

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

"$build"/bin/zel-peers "${peer_args[@]}" >"$run_dir/peers.log" 2>&1 &
peers=$!
program=
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    [ -z "$program" ] || wait "$program" 2>/dev/null || true
    kill "$peers" 2>/dev/null || true
    wait "$peers" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 300); do
    [ -s "$env_file" ] && break
    if ! kill -0 "$peers" 2>/dev/null; then
        echo "run: the local peers did not start (ports $rtmp_port, $mqtt_port, $room_port free?):" >&2
        cat "$run_dir/peers.log" >&2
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
echo "run: usage records arrive in $run_dir/zel-records.jsonl"
if [ "$under_xvfb" = 1 ]; then
    echo "run: the windows are on display $DISPLAY (see them: DISPLAY=$DISPLAY import -window root shot.png)"
fi
# In the background, so that Ctrl+C or a TERM reaches the clean-up at once.
"$build"/bin/zelcast "$login_arg" &
program=$!
wait "$program"
