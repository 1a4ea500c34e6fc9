#!/usr/bin/env bash
# Set-up, a Release build, then the game with any arguments passed on. Run
# it from the folder that holds ApplicationConfig.ini (or where the data
# folder is ".").
# usage: scripts/run.sh [--test-data] [options of the game]
# --test-data runs the game on the small test data folder the tests use,
# written to a temporary folder (with a user data folder of its own there),
# for a look at the program without the game's data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release

test_data=false
args=()
for arg in "$@"; do
  if [ "$arg" = --test-data ]; then test_data=true; else args+=("$arg"); fi
done

bash "$root/scripts/setup.sh" run
if [ ! -f "$build/build.ninja" ]; then
  echo "run.sh: the first build of the game takes a few minutes" >&2
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
targets=(quorvale)
if $test_data; then targets+=(make_test_data); fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

if ! $test_data; then
  exec "$build/src/quorvale" "${args[@]}"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/support/make_test_data" "$work/data" >/dev/null
printf '[database]\npath=%s/data\n' "$work" >"$work/ApplicationConfig.ini"
echo "run.sh: running on the test data folder $work/data" >&2
cd "$work"
status=0
XDG_DATA_HOME="$work/home" "$build/src/quorvale" "${args[@]}" || status=$?
exit "$status"
