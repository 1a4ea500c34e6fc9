#!/usr/bin/env bash
# Set-up, then the whole test suite: a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer of everything, and a ThreadSanitizer build of
# the engine core's threading tests. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/setup.sh"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# What the tests write (saves, achievements) stays inside the build tree.
export XDG_DATA_HOME="$root/build/test-home"
mkdir -p "$XDG_DATA_HOME"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
# The benchmarks are built (not run) so that a change that breaks them fails.
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQV_SANITIZE=address,undefined -DQV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$root/build/asan" -j "$jobs"
(cd "$root/build/asan" && ctest --output-on-failure -j "$jobs")

echo "== ThreadSanitizer build of the engine core's threading tests"
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQV_SANITIZE=thread -DQV_CORE_ONLY=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs"
(cd "$root/build/tsan" && ctest -L threads --output-on-failure -j "$jobs")
