#!/usr/bin/env bash
# End-to-end runs of assettool's text and csv dumps on files made by
# make_text_corpus.
# usage: text_dump_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_TEXT_CORPUS
set -u
case_name=text-csv-dump
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/tables" "$work/csv" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }

. "$(dirname "$0")/e2e_lib.sh"

run "$tool" text dump "$work/files/text.cat"
expect_rc 0
expect_out "kind  1 HELP: 2 entries"
expect_out '0 0x11111111  Quit?\\nYes$'
expect_out "1 0x22222222  あ日本$"
expect_out "kind  7 BUKI: 1 entries"
run "$tool" csv dump "$work/files/table.csv"
expect_rc 0
expect_out "2 rows, 3 columns"
expect_out "0 \[ID\] \[あ\] -$"
expect_out "1 \[k\] \[v\] \[extra\]$"
run "$tool" text dump "$work/tables/good.bin"
expect_rc 1
run "$tool" csv dump "$work/missing.csv"
expect_rc 1
for cmd in "text dump" "csv dump"; do
  # shellcheck disable=SC2086
  run "$tool" $cmd --help
  expect_rc 0
  expect_out "usage: assettool $cmd FILE"
done
run "$tool" text
expect_rc 1
echo "PASS"
