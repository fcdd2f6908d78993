#!/usr/bin/env bash
# Configures and builds dulbet in ./build (or $BUILD_DIR). On CI (CI=true)
# every compiler warning is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
ci=()
if [ "${CI:-}" = true ]; then
  ci=(-DDULBET_WERROR=ON)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${ci[@]}" "$@"
cmake --build "$build" -j"$(nproc)"
