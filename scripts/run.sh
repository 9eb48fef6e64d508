#!/usr/bin/env bash
# Builds and runs the system.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
echo "Built into ./build/bin."
