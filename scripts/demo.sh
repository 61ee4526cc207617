#!/bin/bash
# Installs what is missing, builds, and starts the tool in a demo game folder (./demo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target yplconfig

# The demo folder keeps what was saved in it; delete it to start again.
if [ ! -d demo ]; then
    cp -r scripts/demo-game demo
fi
cd demo
echo "Starting yplconfig in $(pwd); rec/ypl.cfg is its settings file."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running on a virtual X display (stop with Ctrl+C)."
    exec bash ../scripts/with-display.sh ../build/ui/yplconfig
fi
exec ../build/ui/yplconfig
