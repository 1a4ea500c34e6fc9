#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# One input that runs longer than QV_FUZZ_INPUT_SECONDS (default 10) is a
# finding, as a crash is: the game would hang on that file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
input_seconds=${QV_FUZZ_INPUT_SECONDS:-10}
shift || true
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_BUILD_FUZZERS=ON -DQV_SANITIZE=address,undefined >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(ls "$root/tests/fuzz/corpus")
fi
for t in "${targets[@]}"; do
  cmake --build "$root/build/fuzz" --target "${t}_fuzz"
  work="$root/build/fuzz/corpus-$t"
  mkdir -p "$work"
  cp -n "$root/tests/fuzz/corpus/$t/"* "$work/" 2>/dev/null || true
  echo "== fuzzing $t for ${seconds}s"
  "$root/build/fuzz/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout="$input_seconds" \
    -rss_limit_mb=4096 "$work"
done
