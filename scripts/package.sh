#!/usr/bin/env bash
# Builds the Debian package: a release build installed under /usr (build-package/), packed by
# CPack's DEB generator. Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${ZEL_SETUP_DONE:-0}" = 1 ] || bash scripts/setup.sh
dir=${PACKAGE_BUILD_DIR:-build-package}
jobs=${PACKAGE_JOBS:-$(nproc)}

# Debian's default hardening (stack protector, fortified calls, read-only relocations). Not
# "bindnow": the program binds the engine's many libraries lazily on purpose.
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j"$jobs" --target zelcast rtmpcastrel-publish RtmpCastrel zel_skin \
  zel_packaging_files
rm -rf "$dir"/package
# Only what the install rules name is built (no test programs): installing skips "all".
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/package/zelcast_*.deb)
realpath "$deb"
