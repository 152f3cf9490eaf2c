#!/usr/bin/env bash
# Sets everything up, builds, and starts Zelcast on its built-in local peers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "run: built into build/ (the program and its local peers start here once they exist)"
