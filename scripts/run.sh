#!/usr/bin/env bash
# Set-up, a Release build, then the game with any arguments passed on. Run
# it from the folder that holds ApplicationConfig.ini (or where the data
# folder is ".").
# usage: scripts/run.sh [--test-data [--unlocked]] [options of the game]
# --test-data runs the game on the small test data folder the tests use,
# for a look at the program without the game's data. The folder is
# written afresh on each run to quorvale-test-data/data under the user's
# data home ($XDG_DATA_HOME, else ~/.local/share); the saves made on it go
# to quorvale-test-data/home/quorvale/ beside it and are kept from run to
# run, apart from the real game's. With --unlocked the saves there are
# first overwritten with make_test_data's unlocked progress (the system
# file and slot 1): the title's versus and tower entries are open, and
# continuing slot 1 leads to the normal hub.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release

test_data=false
unlocked=()
args=()
for arg in "$@"; do
  case "$arg" in
    --test-data) test_data=true ;;
    --unlocked) unlocked=(--unlocked) ;;
    *) args+=("$arg") ;;
  esac
done
if [ ${#unlocked[@]} -gt 0 ] && ! $test_data; then
  echo "run.sh: --unlocked goes with --test-data" >&2
  exit 1
fi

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
# As the game does, a relative XDG_DATA_HOME counts as unset.
data_home=${XDG_DATA_HOME:-}
case "$data_home" in
  /*) ;;
  *) data_home=$HOME/.local/share ;;
esac
work=$data_home/quorvale-test-data
rm -rf "$work/data"
mkdir -p "$work"
XDG_DATA_HOME="$work/home" "$build/tests/support/make_test_data" "$work/data" "${unlocked[@]}" >/dev/null
printf '[database]\npath=%s/data\n' "$work" >"$work/ApplicationConfig.ini"
echo "run.sh: running on the test data folder $work/data; its saves are kept in $work/home/quorvale/" >&2
cd "$work"
XDG_DATA_HOME="$work/home" exec "$build/src/quorvale" "${args[@]}"
