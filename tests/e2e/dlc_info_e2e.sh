#!/usr/bin/env bash
# assettool dlc info over the pack_info corpus: a sound file prints its
# counts, flag names and notice texts; each broken one fails with the
# check it fails.
# usage: dlc_info_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_PACK_INFO_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=dlc-info
tool=$1
make_corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/e2e_lib.sh" || exit 1
"$make_corpus" "$work/c" || fail "make_pack_info_corpus failed"

run "$tool" dlc info "$work/c/good.bin"
expect_rc 0
expect_out "flag records: 2 of 32 bytes"
expect_out "pack records: 1 of 256 bytes"
expect_out "flag 1: DLC_FLAG_B"
expect_out "notice 0: A new pack"

run "$tool" dlc info "$work/c/unterminated.bin"
expect_rc 0
expect_out "flag 0: ABCDEFGH$"

while IFS='|' read -r file check; do
  run "$tool" dlc info "$work/c/$file"
  expect_rc 1
  expect_err "not a pack information file the game reads: $check"
done <<'TABLE'
empty.bin|shorter than its 16-byte header
header_cut.bin|shorter than its 16-byte header
flags_past_end.bin|flag records run past the end
packs_past_end.bin|pack records run past the end
count_wraps.bin|flag records run past the end
flag_size_0.bin|flag record size is 0
pack_size_0.bin|pack record size is 0
TABLE
echo "ok ($case_name)"
