#!/usr/bin/env bash
# End-to-end runs of assettool's text and csv dumps on files made by
# make_text_corpus.
# usage: text_dump_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_TEXT_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=text-csv-dump
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/tables" "$work/csv" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }

. "$here/e2e_lib.sh" || exit 1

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

# Files the game refuses in part are bad files, though the dump still shows
# what the game keeps of them. Copies of text.cat with one word changed,
# found by the label hash that follows it in HELP's table: its entry count
# (8 bytes before label 0x11111111), made too large for the table, and the
# second text's offset (4 bytes before label 0x22222222), moved outside it.
at() { LC_ALL=C grep -obUa "$2" "$1" | sed -n 1p | cut -d: -f1; }
put_word() {
  cp "$work/files/text.cat" "$2"
  printf '%b' "$4" | dd of="$2" bs=1 seek=$(($(at "$2" "$1") - $3)) conv=notrunc status=none
}
put_word $'\x11\x11\x11\x11' "$work/count_too_large.cat" 8 '\xff\xff\xff\x7f'
put_word $'\x22\x22\x22\x22' "$work/text_outside.cat" 4 '\x00\x00\x01\x00'
# A cat without any text table: a head of no groups.
printf 'CAT\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$work/no_tables.cat"
while IFS='|' read -r file out err; do
  run "$tool" text dump "$work/$file"
  expect_rc 1
  expect_out "$out"
  expect_err "$err"
done <<EOF
count_too_large.cat|HELP: [0-9]* bytes, entry count does not fit (not bound)|the game refuses part of .*: 1 tables not bound, 0 texts outside
text_outside.cat|1 0x22222222  (offset outside the table)|the game refuses part of .*: 0 tables not bound, 1 texts outside
no_tables.cat|no_tables.cat: no text table|holds no text table the game binds
EOF
run "$tool" text dump "$work/count_too_large.cat"
expect_out "kind  7 BUKI: 1 entries"

# An empty CSV file is an empty table to the game, not a fault.
: >"$work/empty.csv"
run "$tool" csv dump "$work/empty.csv"
expect_rc 0
expect_out "0 rows, 0 columns: an empty file, which the game keeps as an empty table"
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
