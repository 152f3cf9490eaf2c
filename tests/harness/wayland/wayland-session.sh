#!/usr/bin/env bash
# A private headless Wayland session for tests: D-Bus, sway (headless, pixman), PipeWire,
# WirePlumber, the permission store, the screen-cast portal with the rebuilt wlr backend, and
# a window that redraws the output with a known picture, an ffmpeg lavfi graph (a static
# screen gives no frame after a backend's first cast).
#
#   wayland-session.sh DIR [PICTURE]
#
# Runs as the session user (sway refuses root). DIR is a private folder of that user; the
# session writes DIR/session.env (shell-sourceable: XDG_RUNTIME_DIR, WAYLAND_DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, SWAYSOCK, ...) once the portal answers, then runs until SIGTERM,
# stopping what it started by process id. Each wait is bounded (10 s); a peer that fails ends
# the session with exit 1 and its log in DIR.
# ZEL_WL_CHOOSER=SCRIPT makes the backend ask SCRIPT for the output (exit non-zero: refused);
# ZEL_WL_SHORTCUTS=1 adds a GlobalShortcuts backend (shortcuts-backend.py beside this script);
# ZEL_WL_WINDOW_CAST=PROGRAM (tools/windowcast) serves the screen casts instead of the wlr
# backend: one application window, of its own colour, that the redrawing window covers;
# ZEL_WL_XWAYLAND=1 lets X programs on the output (DIR/xdisplay names their display);
# ZEL_WL_TRAY=1 adds a StatusNotifierWatcher (status-notifier-watcher.py, beside this script or
# in ../tray).
set -uo pipefail
dir=$1
picture=${2:-color=c=0x3060c0:s=1280x720:rate=30}
backend=${ZEL_WL_PORTAL_BACKEND:-/usr/local/lib/zelcast-test/xdg-desktop-portal-wlr}
[ "$(id -u)" != 0 ] || { echo "wayland-session: run as a user, not root" >&2; exit 2; }
[ -n "${ZEL_WL_WINDOW_CAST:-}" ] || [ -x "$backend" ] ||
  { echo "wayland-session: no portal backend at $backend (scripts/setup.sh builds it)" >&2; exit 2; }

run=$dir/run
mkdir -p "$run" "$dir/config/xdg-desktop-portal-wlr" "$dir/data" "$dir/services" "$dir/sway"
chmod 700 "$run"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus
export HOME=${HOME:-$dir}

pids=()
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
}
fail() { echo "wayland-session: $*" >&2; stop_all; exit 1; }
trap 'stop_all; exit 0' TERM INT HUP
# waits up to 10 s for a command to succeed
await() { for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }

cat >"$dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$run/bus</listen>
  <servicedir>$dir/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/session.conf" --nofork >"$dir/dbus.log" 2>&1 &
pids+=($!)
await test -S "$run/bus" || fail "no session bus"

# ZEL_WL_XWAYLAND=1: X programs too (the benchmark's clock), through XWayland.
xwayland=disable
[ -z "${ZEL_WL_XWAYLAND:-}" ] || xwayland=enable
cat >"$dir/sway/config" <<CONF
xwayland $xwayland
output HEADLESS-1 mode 1280x720 position 0 0 bg #ff00ff solid_color
default_border none
CONF
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
  sway -c "$dir/sway/config" >"$dir/sway.log" 2>&1 &
pids+=($!)
sway_ready() {
  local sock
  sock=$(ls "$run"/sway-ipc.*.sock 2>/dev/null | head -n1)
  [ -n "$sock" ] && SWAYSOCK=$sock swaymsg -t get_outputs >/dev/null 2>&1 && echo "$sock" >"$dir/swaysock"
}
await sway_ready || fail "sway did not start: $(tail -n 5 "$dir/sway.log")"
export SWAYSOCK=$(cat "$dir/swaysock")
export WAYLAND_DISPLAY=$(basename "$(ls "$run"/wayland-[0-9] | head -n1)")
dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
  XDG_RUNTIME_DIR >/dev/null 2>&1

pipewire >"$dir/pipewire.log" 2>&1 &
pids+=($!)
await test -S "$run/pipewire-0" || fail "pipewire did not start"
wireplumber >"$dir/wireplumber.log" 2>&1 &
pids+=($!)

has_name() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetNameOwner "string:$1"; }
# The portal keeps grants (restore tokens) in the permission store, under XDG_DATA_HOME.
/usr/libexec/xdg-permission-store >"$dir/permission-store.log" 2>&1 &
pids+=($!)
await has_name org.freedesktop.impl.portal.PermissionStore || fail "permission store did not start"
# The portal reads the backends' .portal files from XDG_DESKTOP_PORTAL_DIR alone: the session's
# own folder names exactly the backends started here.
mkdir -p "$dir/portals"
export XDG_DESKTOP_PORTAL_DIR=$dir/portals
# portal_backend NAME INTERFACES LOG COMMAND...: starts a backend and waits for its bus name.
portal_backend() {
  local name=$1 interfaces=$2 log=$3
  shift 3
  printf '[portal]\nDBusName=org.freedesktop.impl.portal.desktop.%s\nInterfaces=%s\nUseIn=sway\n' \
    "$name" "$interfaces" >"$dir/portals/$name.portal"
  "$@" >"$dir/$log" 2>&1 &
  pids+=($!)
  await has_name "org.freedesktop.impl.portal.desktop.$name" || fail "portal backend $name did not start"
}
if [ -n "${ZEL_WL_WINDOW_CAST:-}" ]; then
  # ZEL_WL_WINDOW_CAST=PROGRAM: screen casts come from that backend, which offers one window.
  portal_backend zelwindow "org.freedesktop.impl.portal.ScreenCast;" window-cast.log \
    "$ZEL_WL_WINDOW_CAST" org.freedesktop.impl.portal.desktop.zelwindow
else
  {
    echo "[screencast]"
    if [ -n "${ZEL_WL_CHOOSER:-}" ]; then
      echo "chooser_type=simple"
      echo "chooser_cmd=$ZEL_WL_CHOOSER"
    else
      echo "chooser_type=none"
      echo "output_name=HEADLESS-1"
    fi
    echo "max_fps=30"
  } >"$dir/config/xdg-desktop-portal-wlr/config"
  portal_backend wlr "org.freedesktop.impl.portal.ScreenCast;" portal-wlr.log "$backend" -l DEBUG
fi
echo "${pids[-1]}" >"$dir/portal-backend.pid" # a test ends the desktop's share through it
# ZEL_WL_SHORTCUTS=1 adds a GlobalShortcuts backend (Debian 12 has none for sway).
if [ -n "${ZEL_WL_SHORTCUTS:-}" ]; then
  portal_backend zeltest "org.freedesktop.impl.portal.GlobalShortcuts;" shortcuts.log \
    python3 "$(dirname "$0")/shortcuts-backend.py" org.freedesktop.impl.portal.desktop.zeltest
fi
if [ -n "${ZEL_WL_TRAY:-}" ]; then
  watcher=$(dirname "$0")/status-notifier-watcher.py
  [ -f "$watcher" ] || watcher=$(dirname "$0")/../tray/status-notifier-watcher.py
  /usr/bin/python3 "$watcher" >"$dir/tray-watcher.log" 2>&1 &
  pids+=($!)
  await has_name org.kde.StatusNotifierWatcher || fail "the tray watcher did not start"
fi
/usr/libexec/xdg-desktop-portal -r >"$dir/portal.log" 2>&1 &
pids+=($!)
await has_name org.freedesktop.portal.Desktop || fail "portal did not start"

SDL_VIDEODRIVER=wayland ffplay -loglevel error -fs -an -f lavfi -i "$picture" \
  >"$dir/redraw.log" 2>&1 &
pids+=($!)
redraw_mapped() { swaymsg -t get_tree | grep -q '"app_id": "ffplay"\|"name": "color'; }
await redraw_mapped || fail "the redrawing window did not map"

if [ -n "${ZEL_WL_XWAYLAND:-}" ]; then
  swaymsg exec "echo \$DISPLAY > $dir/xdisplay.tmp && mv $dir/xdisplay.tmp $dir/xdisplay" >/dev/null
  await test -s "$dir/xdisplay" || fail "no XWayland display"
fi
cat >"$dir/session.env.tmp" <<ENV
XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR
XDG_CONFIG_HOME=$XDG_CONFIG_HOME
XDG_DATA_HOME=$XDG_DATA_HOME
XDG_CURRENT_DESKTOP=sway
XDG_SESSION_TYPE=wayland
WAYLAND_DISPLAY=$WAYLAND_DISPLAY
SWAYSOCK=$SWAYSOCK
DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
ENV
mv "$dir/session.env.tmp" "$dir/session.env"
while :; do
  for p in "${pids[@]}"; do
    [ "$p" = "$(cat "$dir/portal-backend.pid")" ] && continue
    kill -0 "$p" 2>/dev/null || fail "a peer ended (pid $p)"
  done
  sleep 0.5 & wait $!
done
