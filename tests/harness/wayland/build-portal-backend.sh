#!/usr/bin/env bash
# Builds the screen-cast portal backend the Wayland test session uses: Debian 12's
# xdg-desktop-portal-wlr 0.7.0, rebuilt from its own source package with one change. As
# shipped it demands a dmabuf format from the compositor, which a compositor without a GPU
# (sway's pixman renderer, headless) never offers, so no cast could start; rebuilt, the
# shared-memory format alone suffices. A desktop with a GPU uses the stock backend.
# Installs /usr/local/lib/zelcast-test/xdg-desktop-portal-wlr; does nothing when it is there.
set -euo pipefail
target=/usr/local/lib/zelcast-test/xdg-desktop-portal-wlr
[ -x "$target" ] && exit 0
version=0.7.0-1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A private source list for the machine's own Debian mirror, so its apt configuration stays
# untouched. apt checks the sources against the archive's signed index.
. /etc/os-release
mirror=$(sed -n -E 's/^URIs: *([^ ]+).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
[ -n "$mirror" ] || mirror=$(sed -n -E 's/^deb +(\[[^]]*\] +)?([^ ]+) +[^ ]+ +main.*/\2/p' /etc/apt/sources.list | head -n1)
[ -n "$mirror" ] || { echo "build-portal-backend: no Debian mirror in the apt configuration" >&2; exit 1; }
mkdir -p apt/lists/partial apt/cache apt/parts
echo "deb-src $mirror $VERSION_CODENAME main" >apt/sources.list
apt_opts=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/parts"
          -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; return 1; }; }
quiet apt-get "${apt_opts[@]}" update
quiet apt-get "${apt_opts[@]}" source --download-only "xdg-desktop-portal-wlr=$version"
quiet dpkg-source -x xdg-desktop-portal-wlr_*.dsc src
python3 - src/src/screencast/screencast.c <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
demand = """	if (cast->screencopy_frame_info[WL_SHM].format == DRM_FORMAT_INVALID ||
			(cast->ctx->state->screencast_version >= 3 &&
			 cast->screencopy_frame_info[DMABUF].format == DRM_FORMAT_INVALID)) {"""
if demand not in text:
    sys.exit("build-portal-backend: the source is not the expected one")
open(path, "w").write(text.replace(
    demand, "	if (cast->screencopy_frame_info[WL_SHM].format == DRM_FORMAT_INVALID) {"))
PY
quiet meson setup build src -Dman-pages=disabled -Dsystemd=disabled -Dsd-bus-provider=libsystemd
quiet ninja -C build
install -D -m 755 build/xdg-desktop-portal-wlr "$target"
echo "setup: built the test screen-cast portal backend at $target"
