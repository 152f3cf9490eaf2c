#!/usr/bin/env bash
# Installs what Zelcast needs to build, run and test on Debian 12; quiet and
# quick when everything is already there. Run as root or with sudo available.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libjsoncpp-dev libtinyxml2-dev libpaho-mqtt-dev
  libavformat-dev libavcodec-dev libavdevice-dev libavutil-dev libswscale-dev
  libswresample-dev libavfilter-dev libcurl4-openssl-dev libpulse-dev libspeexdsp-dev
  libzip-dev libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-shape0-dev libx11-dev
  libxext-dev libxcb-keysyms1-dev libsodium-dev libssl-dev libcpp-httplib-dev libv4l-dev librsvg2-bin libyuv-dev
  libxcb-damage0-dev libxcb-composite0-dev
  # run and test: local peers, a display, fonts for Chinese text and for the clock's digits
  ffmpeg xvfb xauth x11-utils openbox pulseaudio pulseaudio-utils nginx libnginx-mod-rtmp
  stunnel4 srt-tools
  mosquitto mosquitto-clients fonts-noto-cjk fonts-dejavu-core xdotool imagemagick trayer
  # the package and its install test: validators, the link opener, a session bus, manuals
  lintian desktop-file-utils appstream xdg-utils dbus man-db
  # Wayland desktops: capture through the screen-cast portal and PipeWire; the headless test
  # session (tests/harness/wayland) and what builds its portal backend
  libpipewire-0.3-dev libsystemd-dev sway swaybg pipewire pipewire-bin wireplumber
  xdg-desktop-portal xdg-desktop-portal-wlr wtype python3-dbus python3-gi gir1.2-glib-2.0
  qt6-wayland dpkg-dev meson libwayland-dev wayland-protocols libinih-dev libgbm-dev libdrm-dev
  # the benchmark's Wayland mode: its clock (an X program) on the headless session's output
  xwayland
  # the accessibility bus and a screen reader's view of it, for the end-to-end tests
  at-spi2-core python3-pyatspi
  # network faults in a namespace of a test's own: nft drops, tc htb
  nftables iproute2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm brings the minidump reader that the crash tests use; any Node.js with npm will do.
command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  # Debian starts nginx and mosquitto as system services on install; the project
  # runs its own instances on private ports, so policy-rc.d keeps those off.
  own_policy=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    "${sudo_cmd[@]}" sh -c 'printf "#!/bin/sh\nexit 101\n" > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d'
    own_policy=1
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  [ "$own_policy" = 0 ] || "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d
fi

# The Wayland test session's portal backend, rebuilt once per machine.
wayland_backend=(bash "$(dirname "$0")/../tests/harness/wayland/build-portal-backend.sh")
if [ "$(id -u)" = 0 ]; then "${wayland_backend[@]}"; else sudo "${wayland_backend[@]}"; fi
