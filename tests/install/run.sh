#!/usr/bin/env bash
# The install test, a stage of scripts/test.sh: builds the Debian package, installs it into this
# machine, runs install_e2e_test against it (files, validators, lintian, manuals, the launch
# link through xdg-open), and removes the package again. Needs root; skipped otherwise. The
# machine is left as found: a zelcast package installed before is put back.
# Prints "install: N passed, N failed" last.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

if [ "$(id -u)" != 0 ]; then
  echo "install test: skipped (installing a package needs root)"
  echo "install: 0 passed, 0 failed"
  exit 0
fi

fail() {
  echo "install test: $*"
  echo "install: 0 passed, 1 failed"
  exit 1
}

before=$(dpkg-query -W -f='${Status} ${Version}' zelcast 2>/dev/null || true)
case $before in
  "install ok installed"*) fail "a zelcast package is installed already ($before); not replacing it" ;;
esac

cmake --build "$build" -j"${TEST_JOBS:-$(nproc)}" --target install_e2e_test >/dev/null ||
  fail "cannot build install_e2e_test"
deb=$(ZEL_SETUP_DONE=1 bash scripts/package.sh | tail -n 1)
[ -f "$deb" ] || fail "scripts/package.sh made no package"
echo "install test: $deb"

apt() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" >/dev/null
}
trap 'dpkg --purge zelcast >/dev/null 2>&1' EXIT
apt install --no-install-recommends "$deb" || fail "apt-get install $deb failed"

log=$(mktemp)
ZEL_INSTALL_TEST=1 ZEL_INSTALL_DEB=$deb "$build"/bin/install_e2e_test 2>&1 | tee "$log"
passed=$(sed -n -E 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$log")
failed=$(sed -n -E 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:$/\1/p' "$log")
rm -f "$log"
apt remove zelcast || failed=$((${failed:-0} + 1))
trap - EXIT
dpkg-query -W -f='${Status}' zelcast 2>/dev/null | grep -q "install ok installed" &&
  { echo "install test: the package is still installed after apt-get remove"; failed=$((${failed:-0} + 1)); }
[ -e /usr/bin/zelcast ] && { echo "install test: /usr/bin/zelcast left behind"; failed=$((${failed:-0} + 1)); }
dpkg-query -W zelcast >/dev/null 2>&1 && dpkg --purge zelcast >/dev/null # no config-files state
passed=${passed:-0} failed=${failed:-0}
[ "$passed" -gt 0 ] || [ "$failed" -gt 0 ] || failed=1 # the test program did not run
echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
