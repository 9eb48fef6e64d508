#!/usr/bin/env bash
# Installs the packages, builds, and runs every test: once in ./build (or $ROLLCALL_BUILD_DIR)
# and once more under AddressSanitizer and LeakSanitizer in ./build-asan (or
# $ROLLCALL_ASAN_BUILD_DIR), see tests/sanitizers/README.md. ROLLCALL_SKIP_ASAN=1 leaves the
# second pass out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The C++ files keep .clang-format's layout.
./scripts/check-format.sh
jobs=$(nproc)

./scripts/build.sh
(cd "${ROLLCALL_BUILD_DIR:-build}" &&
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 600)

[ "${ROLLCALL_SKIP_ASAN:-0}" = 1 ] && exit 0

# -O1 keeps the instrumented build quick to make and fast enough to run; no benchmarks here.
asan=${ROLLCALL_ASAN_BUILD_DIR:-build-asan}
ROLLCALL_BUILD_DIR=$asan ./scripts/build.sh \
  -DROLLCALL_ASAN=ON -DROLLCALL_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
rm -rf "$asan/sanitizer-reports"
mkdir -p "$asan/sanitizer-reports"
status=0
(cd "$asan" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 900) || status=1
# Reports of the programs and servers the tests started count as much as the tests' own.
if [ -n "$(ls -A "$asan/sanitizer-reports")" ]; then
  echo "AddressSanitizer reports:" >&2
  for report in "$asan"/sanitizer-reports/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit $status
