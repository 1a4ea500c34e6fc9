#!/usr/bin/env bash
# The end-to-end scripts fail rather than pass for nothing: one started by a
# relative path from another folder, without its helpers beside it or with
# a helper its checks call missing, ends with a non-zero code and never
# says "ok". The script run is dlc_info_e2e.sh, given a tool and a corpus
# maker that succeed and print nothing.
# usage: script_guard_e2e.sh CASE
set -euo pipefail
case_name=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts" "$work/elsewhere"
cp "$here/dlc_info_e2e.sh" "$work/scripts/"
case "$case_name" in
  library-missing) ;;
  helper-missing)
    # Every check of the script then finds no command.
    sed -E '/^expect_(rc|out|err)\(\)/d' "$here/e2e_lib.sh" >"$work/scripts/e2e_lib.sh"
    grep -q '^run()' "$work/scripts/e2e_lib.sh" || { echo "FAIL ($case_name): no helpers copied"; exit 1; }
    ;;
  *)
    echo "FAIL ($case_name): unknown case"
    exit 1
    ;;
esac
cd "$work/elsewhere"
rc=0
bash ../scripts/dlc_info_e2e.sh true true >out.txt 2>err.txt || rc=$?
if [ "$rc" -eq 0 ] || grep -q '^ok ' out.txt; then
  echo "FAIL ($case_name): the script passed (exit code $rc)"
  echo "--- stdout"; cat out.txt
  echo "--- stderr"; cat err.txt
  exit 1
fi
echo "ok ($case_name)"
