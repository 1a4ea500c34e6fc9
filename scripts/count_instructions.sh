#!/usr/bin/env bash
# Instructions per stage frame, per effect instance and per particle of
# each kind, counted with valgrind: its callgrind tool runs the Release
# benchmarks on a simulated processor and counts every instruction they
# execute, so the figures are the same on any machine under any load
# (times are not). Each world is built with counting off; counting covers
# only the function that is the measured frame, and its instructions are
# divided by the frames it ran (scripts/count_instructions.py).
# usage: scripts/count_instructions.sh [--build DIR] [--jobs N] [--frames N] [--keep DIR]
#   --build DIR  use the benchmarks already built there (default: build
#                stage_frame_bench and effect_bench in build/release)
#   --jobs N     valgrind runs at once (default 3)
#   --frames N   stage frames counted (default 4)
#   --keep DIR   keep callgrind's outputs there, for callgrind_annotate
# About a minute and a half: under valgrind a program runs some 50 times
# slower.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build)
      build=${2:?--build needs a folder}
      shift 2
      ;;
    --jobs | --frames | --keep)
      args+=("$1" "${2:?$1 needs a value}")
      shift 2
      ;;
    *)
      echo "usage: count_instructions.sh [--build DIR] [--jobs N] [--frames N] [--keep DIR]" >&2
      exit 2
      ;;
  esac
done

if ! command -v valgrind >/dev/null; then
  echo "count_instructions: valgrind is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi

if [ -z "$build" ]; then
  build=$root/build/release
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=ON \
    -DQV_WERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target stage_frame_bench effect_bench
fi

python3 "$root/scripts/count_instructions.py" "$build" "${args[@]}"
