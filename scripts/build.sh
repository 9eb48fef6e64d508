#!/usr/bin/env bash
# Configures and builds into ./build (or $ROLLCALL_BUILD_DIR); ROLLCALL_BUILD_TARGET names the
# one target to build (default: everything).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ROLLCALL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${ROLLCALL_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${ROLLCALL_BUILD_TARGET:-all}"
