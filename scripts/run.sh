#!/usr/bin/env bash
# Set-up, a Release build, then the game with any arguments passed on. Run
# it from the folder that holds ApplicationConfig.ini (or where the data
# folder is ".").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target quorvale
exec "$root/build/release/src/quorvale" "$@"
