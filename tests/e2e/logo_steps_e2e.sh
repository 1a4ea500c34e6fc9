#!/usr/bin/env bash
# End-to-end runs of assettool logo steps on the packages make_logo_corpus
# writes: a good list one entry per line, and the lists the logo refuses.
# usage: logo_steps_e2e.sh CASE PATH_TO_ASSETTOOL PATH_TO_MAKE_LOGO_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
tool=$2
maker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
"$maker" --packages "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
files=$work/files

. "$here/e2e_lib.sh" || exit 1

case "$case_name" in
  good)
    run "$tool" logo steps "$files/good.cat"
    expect_rc 0
    expect_out ": 2 entries$"
    expect_out "^  0 picture id 1 skippable 2 s$"
    expect_out "^  1 movie id 2 not skippable 1.5 s$"
    run "$tool" logo steps --help
    expect_rc 0
    expect_out "usage: assettool logo steps FILE"
    ;;
  refused)
    run "$tool" logo steps "$files/one_past.cat"
    expect_rc 1
    expect_err "the logo refuses the \"STEP\" list of '.*one_past.cat': its \"STEP\" list runs past its entry"
    run "$tool" logo steps "$files/no_step.cat"
    expect_rc 1
    expect_err "the table has no \"STEP\" entry"
    run "$tool" logo steps "$files/nothing.cat"
    expect_rc 1
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
