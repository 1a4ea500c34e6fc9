#!/usr/bin/env bash
# End-to-end runs of assettool's chara info on character packages made by
# make_chara_corpus --packages.
# usage: chara_info_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_CHARA_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=chara-info
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --packages "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
packages=$work/files

. "$here/e2e_lib.sh" || exit 1

# Every entry read with the game's readers.
run "$tool" chara info "$packages/chara.cat"
expect_rc 0
[ ! -s "$work/err" ] || fail "stderr is not empty"
expect_out "^  \"ANIME\" 0: [0-9]* bytes$"
expect_out "^    version 114$"
expect_out "^    cue tables: 3 names, 1 sets, 1 names$"
expect_out "^    motion-name lists: 3 1 0 0 0 0 0 2$"
expect_out "^    motion ids with an entry: 2 of 119$"
expect_out "^    timeline records: 1$"
expect_out "^    colours: 2$"
expect_out "^    attack-table rows: 1 2 3 1 2 3$"
expect_out "^    attack  0 arrays: 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 5$"
expect_out "^  \"COMMON_ATK\" 0: [0-9]* bytes$"
expect_out "^    attack  1 arrays: 1 1 1 1 1 1 1 1 0 1 1 1 1 1 1 1 2$"
expect_out "^    entries: 3$"
expect_out "^    levels: 3 (declared 3), 3 to 7$"
expect_out "^    items: 2 (declared 2), class 2, marker kind 4, gauge height 0$"
expect_out "^    item 1: bone 0x0000B0B0, key 0x00000005, scale 2 2 2$"
expect_out "^    rules: 3 (declared 3), link slots filled: 1$"
expect_out "^    slot 0: value 7, parameter 3$"
expect_out "^    records: 2 (declared 3)$"
expect_out "^  \"WEAPON_PARAM\" 0: 448 bytes$"
expect_out "^    records: 4 (declared 6)$"
expect_out "^    record 0: part slot 5, model 0x000000A0, bone 0x000000B0, part key 0x000000C0$"
expect_out "^      offset 0 0 -2.5, rotation 0 3.14159 0, scale 1 2 1, shown$"
expect_out "^    record 3: part slot 8, model 0x000000A3, bone 0x000000B3, part key 0x000000C3$"
expect_out "^      offset 3 0 -2.5, rotation 0 3.14159 0, scale 1 2 1, hidden$"
expect_out "^  \"FACIAL\" 0: 44 bytes$"
expect_out "^    eye patterns: 2, mouth patterns: 1, entries: 2$"
expect_out "^    eye 0: 3 frames: 0 1 2$"
expect_out "^    eye 1: 1 frames: 3 0 0$"
expect_out "^    mouth 0: 1 frames: 0 0 0$"
expect_out "^    entry ids: 10 11$"

# Several files in one run; counts cut by the readers are shown both ways.
run "$tool" chara info "$packages/chara.cat" "$packages/chara.cat"
expect_rc 0
[ "$(grep -c '^  "ANIME" 0:' "$work/out")" = 2 ] || fail "not both files"

# An entry a reader refuses: named, with the reason, and exit status 1.
for refused in "anime_list_33_names ANIME a motion-name list of more than 32 names" \
               "anime_21_colours ANIME more colours than the colour table holds" \
               "anime_cue_count_negative ANIME a negative count" \
               "anime_cue_table_too_long ANIME a cue table of more than 512 names" \
               "anime_timeline_array_past_end ANIME an array runs past the entry's end" \
               "attack_group_negative ATTACK a negative count" \
               "attack_pair_past_end ATTACK an array runs past the entry's end" \
               "ai_cut_entries AI an array runs past the entry's end" \
               "facial_eyes_over_table FACIAL counts outside 0..32, cut short, or an entry naming a pattern not loaded" \
               "facial_mouth_not_loaded FACIAL counts outside 0..32, cut short, or an entry naming a pattern not loaded"; do
  read -r file entry why <<<"$refused"
  run "$tool" chara info "$packages/chara.cat" "$packages/$file.cat"
  expect_rc 1
  expect_out "^    refused: $why$"
  expect_err "^assettool: the game refuses .*$file.cat: \"$entry\" 0: $why$"
  expect_out "^    version 114$"
done

run "$tool" chara info "$packages/no_chara.cat"
expect_rc 1
expect_out "^  no character entries$"
expect_err "no character entry"
run "$tool" chara info "$work/missing.cat"
expect_rc 1
expect_err "no such file"

run "$tool" chara info --help
expect_rc 0
expect_out "usage: assettool chara info FILE..."
run "$tool" --help
expect_rc 0
expect_out "^  chara info FILE... "
run "$tool" chara info
expect_rc 1
expect_err "usage: assettool chara info FILE..."
echo "PASS ($case_name)"
