#!/usr/bin/env bash
# The Wayland stage: screen capture through the screen-cast portal in private headless
# Wayland sessions (tests/wayland). sway refuses root, and the portal refuses a caller of
# another user, so the suite runs as an unprivileged user (ZEL_WAYLAND_USER, default nobody)
# from a copy of the programs it can read. Needs the plain build (build/) and no display.
# Arguments go to the test program (--gtest_filter=...). Prints "wayland: N passed, N failed"
# last.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ -n "${ZEL_SETUP_DONE:-}" ] || bash scripts/setup.sh
# ZEL_WAYLAND_BUILD names another build folder (build-asan: the same suite under the sanitizers).
build=${ZEL_WAYLAND_BUILD:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${WAYLAND_JOBS:-$(nproc)}" --target wayland_session_tests wayland_window_tests >/dev/null

user=${ZEL_WAYLAND_USER:-nobody}
stage=$(mktemp -d /tmp/zelwayland.XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/bin" "$stage/lib" "$stage/home"
cp "$build"/bin/wayland_session_tests "$build"/bin/rtmpcastrel-publish "$build"/bin/zel-window-cast "$stage/bin/"
cp "$build"/lib/libRtmpCastrel.so "$stage/lib/"
cp "$build"/bin/wayland_window_tests "$stage/bin/"
cp tests/harness/tray/status-notifier-watcher.py "$stage/"
cp -r "$build"/bin/zel2.0skin "$stage/skin"
cp tests/harness/wayland/wayland-session.sh tests/harness/wayland/shortcuts-backend.py "$stage/"
chmod 755 "$stage"
run_as=()
if [ "$(id -u)" = 0 ]; then
  chown -R "$user" "$stage/home"
  run_as=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
fi

set +e
(cd "$stage/home" && "${run_as[@]}" env HOME="$stage/home" TMPDIR=/tmp \
   ZEL_WAYLAND_SESSION="$stage/wayland-session.sh" \
   "$stage/bin/wayland_session_tests" "$@") 2>&1 |
  tee "$stage/out.log"
status=${PIPESTATUS[0]}
# The main window natively in a session of its own (a program of its own: Qt keeps its
# display for the process's life).
(cd "$stage/home" && "${run_as[@]}" env HOME="$stage/home" TMPDIR=/tmp \
   ZEL_WAYLAND_SESSION="$stage/wayland-session.sh" ZEL_TEST_SKIN_DIR="$stage/skin" \
   "$stage/bin/wayland_window_tests" "$@") 2>&1 |
  tee -a "$stage/out.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
set -e
passed=$(grep -c '^\[       OK \]' "$stage/out.log" || true)
failed=$(grep -c '^\[  FAILED  \] [A-Za-z].*(' "$stage/out.log" || true)
# A run that ended before its count (a crash) counts as one failure.
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
echo "wayland: $passed passed, $failed failed"
exit "$status"
