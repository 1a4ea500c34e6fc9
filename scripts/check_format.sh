#!/usr/bin/env bash
# Refuses C++ sources that differ from the project's style (.clang-format at
# the top of the tree). With no arguments it checks every tracked source;
# otherwise the files given. Prints one line per file that differs and exits
# 1; exits 0 when all match.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
style="$root/.clang-format"
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(cd "$root" && git ls-files '*.cpp' '*.h' | sed "s|^|$root/|")
fi
# One run over every file: clang-format names each place that differs.
report=$("$format" --style="file:$style" --dry-run --Werror "${files[@]}" 2>&1)
status=$?
mapfile -t differ < <(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ "$status" -ne 0 ] && [ ${#differ[@]} -eq 0 ]; then
  printf '%s\n' "$report" >&2
  echo "check_format: clang-format failed" >&2
  exit 2
fi
for f in "${differ[@]}"; do
  echo "${f#"$root"/}: not in the project's style (clang-format -i --style=file would change it)"
done
if [ ${#differ[@]} -gt 0 ]; then
  echo "check_format: ${#differ[@]} of ${#files[@]} files differ"
  exit 1
fi
echo "check_format: ${#files[@]} files in the project's style"
