#!/usr/bin/env bash
# The format check on a tiny planted set: a file in the project's style
# passes, a badly formatted one fails and is named, and the pair fails.
set -uo pipefail
check="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'int Good(int a) { return a + 1; }\n' > "$dir/good.cpp"
printf 'int  Bad( int a ){return a+1;}\n' > "$dir/bad.cpp"
fail=0
if ! "$check" "$dir/good.cpp" > "$dir/out" 2>&1; then
  echo "FAIL: a file in the style was refused"; cat "$dir/out"; fail=1
fi
if "$check" "$dir/bad.cpp" > "$dir/out" 2>&1; then
  echo "FAIL: a badly formatted file passed"; fail=1
elif ! grep -q "bad.cpp" "$dir/out"; then
  echo "FAIL: the refusal does not name the file"; cat "$dir/out"; fail=1
fi
if "$check" "$dir/good.cpp" "$dir/bad.cpp" > "$dir/out" 2>&1 || ! grep -q "1 of 2 files differ" "$dir/out"; then
  echo "FAIL: one bad file among two is not reported as such"; cat "$dir/out"; fail=1
fi
[ "$fail" -eq 0 ] && echo "1 passed, 0 failed"
exit "$fail"
