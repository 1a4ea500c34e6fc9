#!/usr/bin/env bash
# End-to-end runs of assettool's effect tree, effect model and fx pack on
# the good and bad files of make_effect_corpus.
# usage: effect_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_EFFECT_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=effect
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
data=$work/files/effect_data
models=$work/files/effect_model
packs=$work/files/effect_pack

. "$here/e2e_lib.sh" || exit 1

run "$tool" effect tree "$data/tree.ifxb"
expect_rc 0
expect_out "^version 0x01030101, 8-bit names$"
expect_out "^duration 2 s, unit scale 1.5, pre-roll 0, sorted 1$"
expect_out "^textures 2: @spark, smoke$"
expect_out "^models 1: ring$"
expect_out "^third 0$"
expect_out "^effects 1: FX_EFF_0002$"
expect_out "^type 0 FxGroup 'root' size 696 children 3$"
expect_out "^  type 0 FxGroup 'burst' size 696 children 2$"
expect_out "^    type 13 field 'pull' size 104 children 0$"
expect_out "^  type 17 FxRef 'ref' size 80 children 0$"
run "$tool" effect tree "$data/tree_16bit.ifxb"
expect_rc 0
expect_out "^version 0x01030101, 16-bit names$"
expect_out "^    type 9 field 'gravity' size 136 children 0$"
run "$tool" effect tree "$data/nodes_emission.ifxb"
expect_rc 0
expect_out "^  type 3 FxQuadA 'emitter3' size [0-9]* children 0$"
expect_out "^  type 7 FxTrail 'emitter7' size [0-9]* children 0$"
expect_out "^    type 9 field 'gravity' size 136 children 0$"
run "$tool" effect tree "$data/quad_a_1792.ifxb"
expect_rc 0
expect_out "^  type 3 FxQuadA 'quad' size 1792 children 0$"
run "$tool" effect tree "$data/point_588.ifxb"
expect_rc 0
expect_out "^  type 4 FxPoint 'point' size 588 children 0$"
run "$tool" effect tree "$data/point_and_mesh_modes.ifxb"
expect_rc 0
expect_out "^  type 4 FxPoint '' size 592 children 0$"
expect_out "^    type 5 FxMesh '' size 520 children 0$"
run "$tool" effect tree "$data/nested_64.ifxb"
expect_rc 0
expect_out "^ \{128\}type 0 FxGroup 'g64' size 696 children 0$"

# Each bad file names the check it fails; nothing is printed of it.
while read -r file reason; do
  run "$tool" effect tree "$data/$file"
  expect_rc 1
  expect_err "$reason"
  [ -s "$work/out" ] && fail "$file printed a tree"
done <<'BAD'
bad_magic.ifxb not effect data (magic)
bad_version.ifxb an unknown effect-data version
header_cut.ifxb shorter than the effect-data header
record_past_end.ifxb a record runs past the block
child_counts_differ.ifxb a record's two child counts differ
child_table_outside.ifxb a child table runs past area B
child_table_overlap.ifxb tables in area B overlap
unterminated_string.ifxb a string in area A has no terminator
nested_65.ifxb records are nested deeper than 64 levels
unknown_type.ifxb a record has an unknown type
marked_relocated.ifxb marked as relocated, but not relocated here
records_into_areas.ifxb the records run into the areas
burst_past_area_b.ifxb an array runs past area B
quad_a_1791.ifxb a record is smaller than its type's fields
quad_a_track_past_area_b.ifxb an array runs past area B
quad_a_pattern_negative.ifxb a pattern table has a negative frame count
quad_a_pattern_past_area_b.ifxb an array runs past area B
point_587.ifxb a record is smaller than its type's fields
point_alpha_track_past_area_b.ifxb an array runs past area B
point_colour_track_past_area_b.ifxb an array runs past area B
BAD

run "$tool" effect model "$models/two_parts.fr3m"
expect_rc 0
expect_out "2 parts$"
expect_out "^part 0: vertices 4, stride 12, indices 6 (16-bit), names 'body' 'body_lod', colour (1 0.501961 0 0.25098)$"
expect_out "^part 1: vertices 3, stride 12, indices 3 (16-bit), names 'blade' '', colour (1 1 1 1)$"
run "$tool" effect model "$models/vertices_past_end.fr3m"
expect_rc 1
expect_err "a part's vertices run past the resource"
run "$tool" effect model "$models/bad_magic.fr3m"
expect_rc 1
expect_err "not a model resource (magic or version)"
run "$tool" effect model "$data/tree.ifxb"
expect_rc 1
expect_err "not a model resource"

run "$tool" fx pack "$packs/good.cat"
expect_rc 0
expect_out "^textures 2 (table count 2): glow, smoke$"
expect_out "^model 'spark'$"
expect_out "^effect 72 'FX_EFF_72': 2 instances, pass 0$"
expect_out "^effect 76 'FX_EFF_76': 1 instances, pass 1$"
# Texture tables the controller reads only inside their entry, names cut to
# 31 characters; packs without a texture table still register the rest.
while read -r file line; do
  run "$tool" fx pack "$packs/$file"
  expect_rc 0
  expect_out "$line"
  expect_out "^effect 72 'FX_EFF_72': 2 instances, pass 0$"
done <<'OK'
table_count_past_entry.cat ^textures 2 (table count 100000): glow, smoke$
table_count_negative.cat ^textures 0 (table count -5): $
name_unterminated.cat ^textures 2 (table count 2): n\{31\}, smoke$
no_texture_table.cat ^textures: none (no "FX_EFF_TEX_ID")$
OK
# Refused entries are named with the reason; the status is 1.
while read -r file line; do
  run "$tool" fx pack "$packs/$file"
  expect_rc 1
  expect_out "$line"
done <<'REFUSED'
text_letters.cat ^effect entry 0 'FX_EFF_72': refused: second text ' 7a 2D  3'
count_zero.cat refused: second text ' 72 xx  0'
model_no_text.cat ^model entry 2: refused: no second text$
REFUSED
run "$tool" fx pack "$packs/cut_16.cat"
expect_rc 1
expect_err "is not a valid cat file"
run "$tool" fx pack --help
expect_rc 0
expect_out "usage: assettool fx pack FILE"

run "$tool" effect tree "$work/missing.ifxb"
expect_rc 1
expect_err "no such file"
run "$tool" effect tree --help
expect_rc 0
expect_out "usage: assettool effect tree FILE"
run "$tool" effect model --help
expect_rc 0
expect_out "usage: assettool effect model FILE"
run "$tool" effect tree
expect_rc 1
expect_err "usage: assettool effect tree FILE"
echo "PASS ($case_name)"
