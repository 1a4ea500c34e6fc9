#!/usr/bin/env bash
# End-to-end runs of assettool on files made by make_asset_corpus.
# usage: assettool_e2e.sh CASE PATH_TO_ASSETTOOL PATH_TO_MAKE_ASSET_CORPUS
set -u
case_name=$1
tool=$2
maker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
cats=$work/files/cat_parser
fnms=$work/files/fnm_parser

. "$(dirname "$0")/e2e_lib.sh"

case "$case_name" in
  help)
    run "$tool" --help
    expect_rc 0
    expect_out "usage: assettool COMMAND"
    for cmd in "hash" "cat list" "cat extract" "fnm dump"; do
      # shellcheck disable=SC2086
      run "$tool" $cmd --help
      expect_rc 0
      expect_out "usage: assettool $cmd"
    done
    ;;
  bad-arguments)
    run "$tool"
    expect_rc 1
    expect_err "usage: assettool"
    run "$tool" unpack x
    expect_rc 1
    expect_err "unknown command 'unpack'"
    run "$tool" cat list
    expect_rc 1
    expect_err "usage: assettool cat list FILE"
    run "$tool" hash
    expect_rc 1
    run "$tool" fnm dump "$fnms/good_sample.fnm" --content
    expect_rc 1
    ;;
  hash)
    run "$tool" hash abc COMMON_UI_MEM ""
    expect_rc 0
    expect_out "^0xC8232689  abc$"
    expect_out "^0xFC4ACC43  COMMON_UI_MEM$"
    expect_out "^0x00000000  $"
    ;;
  cat-list)
    run "$tool" cat list "$cats/good_sample.cat"
    expect_rc 0
    expect_out "3 entries, with an entry-name group"
    expect_out "type  0 models .* 2 entries"
    expect_out "0:1 .* 24 bytes  face$"
    expect_out "9:0 .* 13 bytes  table$"
    run "$tool" cat list "$cats/unread_groups_wild.cat"
    expect_rc 0
    expect_out "type 10 not loaded .* 2147483647 entries (not loaded)"
    ;;
  cat-extract)
    run "$tool" cat extract "$cats/good_nested.cat" "$work/out_dir"
    expect_rc 0
    expect_out "2 entries written"
    [ "$(cat "$work/out_dir/0001_note.bin")" = "nested" ] || fail "note.bin differs"
    # The extracted entry is itself a cat the tool reads.
    run "$tool" cat list "$work/out_dir/0000_inner.bin"
    expect_rc 0
    expect_out "0:1 .* 24 bytes  face$"
    ;;
  bad-cat)
    for f in empty head_cut_short group_offset_past_end entry_size_negative names_unterminated; do
      run "$tool" cat list "$cats/$f.cat"
      expect_rc 1
      expect_err "is not a valid cat file: "
    done
    run "$tool" cat extract "$cats/entry_name_outside_group.cat" "$work/never"
    expect_rc 1
    [ ! -e "$work/never" ] || fail "a folder was made for a bad file"
    run "$tool" cat list "$work/missing.cat"
    expect_rc 1
    expect_err "cannot read '$work/missing.cat': no such file"
    ;;
  fnm-dump)
    run "$tool" fnm dump "$fnms/good_sample.fnm"
    expect_rc 0
    expect_out "2 tables, 3 of 3 entries kept"
    expect_out "table UI (0xFAFA32A7): 2 entries"
    expect_out "ADVBG .* 0002 .* ui/advbg_0002.cat$"
    run "$tool" fnm dump "$fnms/path_to_parent.fnm" --content PACK01
    expect_rc 0
    expect_out "2 of 3 entries kept"
    expect_out "table STAGE (0x[0-9A-F]*): 0 entries"
    ;;
  bad-fnm)
    for f in empty header_cut width_33 entries_past_end last_entry_cut; do
      run "$tool" fnm dump "$fnms/$f.fnm"
      expect_rc 1
      expect_err "is not a valid file-name file: "
    done
    head -c 327681 /dev/zero > "$work/huge.fnm"
    run "$tool" fnm dump "$work/huge.fnm"
    expect_rc 1
    expect_err "is larger than the 327680 bytes"
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "ok ($case_name)"
