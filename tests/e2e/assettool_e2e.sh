#!/usr/bin/env bash
# End-to-end runs of assettool on files made by make_asset_corpus.
# usage: assettool_e2e.sh CASE PATH_TO_ASSETTOOL PATH_TO_MAKE_ASSET_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
tool=$2
maker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
cats=$work/files/cat_parser
fnms=$work/files/fnm_parser

. "$here/e2e_lib.sh" || exit 1
. "$here/bounded_run.sh" || exit 1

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
    # An entry the file itself marks to be skipped is not one the game drops.
    cp "$fnms/good_sample.fnm" "$work/skip.fnm"
    printf '\x02\x00\x00\x00' |
      dd of="$work/skip.fnm" bs=1 seek=$(($(stat -c %s "$work/skip.fnm") - 4)) conv=notrunc status=none
    run "$tool" fnm dump "$work/skip.fnm"
    expect_rc 0
    expect_out "2 of 3 entries kept"
    ;;
  fnm-dropped)
    # The game drops one entry of each: the dump shows what it keeps, and
    # the file counts as bad.
    while read -r file content; do
      # shellcheck disable=SC2086
      run "$tool" fnm dump "$fnms/$file" $content
      expect_rc 1
      expect_out "2 of 3 entries kept"
      expect_err "the game drops 1 of the 3 entries of '$fnms/$file'"
    done <<EOF
path_to_parent.fnm --content PACK01
path_absolute.fnm
path_unterminated.fnm
EOF
    run "$tool" fnm dump "$fnms/path_to_parent.fnm" --content PACK01
    expect_out "table STAGE (0x[0-9A-F]*): 0 entries"
    ;;
  fnm-content-id)
    # Ids the game refuses for a content pack are refused before the file
    # is read: ID | WHY.
    long_id=$(printf 'P%.0s' $(seq 5000))
    while IFS='|' read -r id why; do
      run "$tool" fnm dump "$fnms/good_sample.fnm" --content "$id"
      expect_rc 1
      expect_err "is not a content pack id the game accepts: $why"
      [ ! -s "$work/out" ] || fail "'$id': something was dumped"
    done <<EOF
../../etc|it is not a plain folder name
|it is empty
$long_id|it is longer than 16 characters
/abs|it is not a plain folder name
PACK/01|it is not a plain folder name
EOF
    # The longest id the game takes.
    run "$tool" fnm dump "$fnms/good_sample.fnm" --content ABCDEFGHIJKLMNOP
    expect_rc 0
    ;;
  output-fails)
    # Output that cannot be written is a failure, whatever the command.
    for args in "cat list $cats/good_sample.cat" "fnm dump $fnms/good_sample.fnm" "hash abc" \
                "--help" "cat list --help"; do
      # shellcheck disable=SC2086
      rc=0
      "$tool" $args >/dev/full 2>"$work/err" || rc=$?
      expect_rc 1
      expect_err "cannot write the output: No space left on device"
    done
    ;;
  extract-fails)
    # No byte may be written: the first entry's write fails. The file of an
    # earlier extract stays as it was and nothing else is left in the folder.
    mkdir "$work/out_dir"
    echo "earlier" >"$work/out_dir/0000_inner.bin"
    if (ulimit -f 0; trap '' XFSZ; exec "$tool" cat extract "$cats/good_nested.cat" "$work/out_dir") \
      2>&1 >/dev/null | cat >"$work/err"; then rc=0; else rc=${PIPESTATUS[0]}; fi
    : >"$work/out"
    expect_rc 1
    expect_err "cannot write '$work/out_dir/0000_inner.bin': File too large"
    [ "$(cat "$work/out_dir/0000_inner.bin")" = "earlier" ] || fail "the earlier file was changed"
    [ "$(ls -A "$work/out_dir")" = "0000_inner.bin" ] || fail "left behind: $(ls -A "$work/out_dir")"
    # An entry whose name is taken by a folder.
    mkdir "$work/taken" "$work/taken/0001_note.bin"
    run "$tool" cat extract "$cats/good_nested.cat" "$work/taken"
    expect_rc 1
    expect_err "cannot write '$work/taken/0001_note.bin': .*(1 entries written before it)"
    ;;
  huge-files)
    # Sparse files: no disk used, but a tool reading them whole would need
    # gigabytes. Each is refused from its size, or read only where the
    # head points, under a memory cap far below the file.
    if ! truncate -s 3G "$work/huge" || ! truncate -s 5G "$work/huge.cat"; then
      fail "no sparse files here"
    fi
    cp "$cats/good_sample.cat" "$work/padded.cat" && truncate -s 3G "$work/padded.cat"
    while IFS='|' read -r args rc_want message; do
      # shellcheck disable=SC2086
      run_bounded 300 30 "$tool" $args
      expect_not_stopped
      expect_rc "$rc_want"
      if [ "$rc_want" -eq 0 ]; then expect_out "$message"; else expect_err "$message"; fi
    done <<EOF
fnm dump $work/huge|1|is larger than the 327680 bytes the game reads of a file-name file
csv dump $work/huge|1|is larger than the 2147483647 bytes the game indexes of a CSV table
model info $work/huge|1|is larger than the 536870912 bytes of the game's memory that holds a model
motion info $work/huge|1|is larger than the 536870912 bytes of the game's memory that holds a motion
cat list $work/huge.cat|1|is larger than the 4294967295 bytes a cat file's 32-bit offsets reach
text dump $work/huge.cat|1|is larger than the 4294967295 bytes
cat list $work/padded.cat|0|3 entries, with an entry-name group
cat extract $work/padded.cat $work/padded_out|0|3 entries written
EOF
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
