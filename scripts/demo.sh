#!/bin/bash
# Installs what is missing and builds; the window arrives in a later step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "Built. The settings window is not there yet, so there is nothing to start."
