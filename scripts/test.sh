#!/usr/bin/env bash
# Set-up, then the whole test suite: a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer of everything, and a ThreadSanitizer build of
# the tests labelled threads; both treat a compiler warning as an error.
# Exits non-zero on any failure; ends with the time of each stage, the
# slowest test binaries and the compile cache's hit rate.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

stages=()
stage_start=$SECONDS
# stage NAME: records the time since the previous stage ended.
stage() {
  stages+=("$(printf '%-28s %5d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}

bash "$root/scripts/setup.sh"
stage "set-up"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# What the tests write (saves, achievements) stays inside the build tree.
export XDG_DATA_HOME="$root/build/test-home"
mkdir -p "$XDG_DATA_HOME"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
# The software GL draws on the calling thread: ctest runs a test per
# processor already, and the renderer's own threads would only add their
# hand-offs (a quarter more processor time for the same frames).
export LP_NUM_THREADS=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"

if command -v ccache >/dev/null; then ccache --zero-stats >/dev/null; fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
# The benchmarks are built (not run) so that a change that breaks them fails.
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQV_SANITIZE=address,undefined -DQV_BUILD_BENCHMARKS=ON -DQV_WERROR=ON >/dev/null
stage "configure (asan)"
cmake --build "$root/build/asan" -j "$jobs"
stage "build (asan)"
rm -rf "$root/build/asan/test-results" "$root/build/tsan/test-results"
(cd "$root/build/asan" && ctest --output-on-failure --test-output-size-failed 4000000 -j "$jobs") |
  tee "$log" || status=1
stage "tests (asan)"

if [ "$status" -eq 0 ]; then
  echo "== ThreadSanitizer build of the tests labelled threads"
  cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQV_SANITIZE=thread -DQV_CORE_ONLY=OFF -DQV_WERROR=ON >/dev/null
  # Only those tests' binaries, with every library they link.
  mapfile -t tsan_targets < <(cd "$root/build/tsan" && ctest -L threads --show-only=json-v1 |
    python3 -c 'import json, os, sys
print("\n".join(sorted({os.path.basename(t["command"][1]) for t in json.load(sys.stdin)["tests"]})))')
  cmake --build "$root/build/tsan" -j "$jobs" --target "${tsan_targets[@]}"
  rm -rf "$root/build/tsan/test-results"
  (cd "$root/build/tsan" && ctest -L threads --output-on-failure --test-output-size-failed 4000000 -j "$jobs") ||
    status=1
  stage "ThreadSanitizer part"
fi

echo "== Cases of the sanitizer build's test binaries"
python3 "$root/scripts/count_test_cases.py" "$root/build/asan/test-results" || status=1
if [ -d "$root/build/tsan/test-results" ]; then
  echo "== Cases of the ThreadSanitizer build's test binaries"
  python3 "$root/scripts/count_test_cases.py" "$root/build/tsan/test-results" || status=1
fi

echo "== Times"
printf '   %s\n' "${stages[@]}"
echo "== The ten slowest test entries of the sanitizer build"
# ctest's lines: "  5/150 Test  #12: name ......   Passed   34.56 sec"
# awk, not head, takes the first ten: it reads to the end, so that sort never
# writes into a closed pipe (pipefail would end the script on that).
{ grep -E 'Test +#[0-9]+: ' "$log" || true; } |
  sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec.*/\2 \1/' |
  sort -rn | awk 'NR <= 10 { printf "   %8.1f s  %s\n", $1, $2 }'
if command -v ccache >/dev/null; then
  echo "== Compile cache"
  { ccache --show-stats | grep -E '^ *(Hits|Misses|Cacheable calls)' || true; } | sed 's/^ */   /'
fi
exit "$status"
