#!/usr/bin/env bash
# End-to-end runs of assettool's face info on face models made by
# make_face_corpus.
# usage: face_info_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_FACE_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=face-info
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
faces=$work/files/face_model

. "$here/e2e_lib.sh" || exit 1

run "$tool" face info "$faces/good.face"
expect_rc 0
expect_out "^magic ITOM (little-endian)$"
expect_out "^version 39$"
expect_out "^sizes: memory estimate 65536, record size 13536, work areas 4096 and 1024$"
expect_out "^layers 8$"
expect_out "^parameters 2, key count 4$"
expect_out "parameter 1: key 3, mesh 0, mask bit 0, flags A 0 B 0$"
expect_out "^parts 7 (7 fixed, 0 variants)$"
expect_out "mesh 0: 8x8, D 81, E 3, F 384$"
expect_out "^mouth rows 1$"
expect_out "^masks 1$"
expect_out "^precomputed tables: yes$"
expect_out "^targets 3$"
expect_out "target 1: key 3, mesh 0, mask bit 0, depth map -1, torso map -1$"
expect_out "target 2: key 131, mesh 0, mask bit 1, depth map 0, torso map 0$"
expect_out "^slots: position 3, depth 2, torso 2, displacement 3$"
expect_out "^face meshes 1$"
run "$tool" face info "$faces/no_parameters_no_meshes.face"
expect_rc 0
expect_out "^targets 0$"
expect_out "^slots: position 3, depth 3, torso 0, displacement 3$"
expect_out "^face meshes 1 (the default mesh)$"
run "$tool" face info "$faces/slots_past_byte_map.face"
expect_rc 1
expect_err "is not a face model the game reads: error 2 (bad file)"
run "$tool" face info "$faces/good_swapped.face"
expect_rc 0
expect_out "^magic MOTI (byte-swapped)$"
expect_out "mesh 0: 8x8, D 81, E 3, F 384$"
run "$tool" face info "$faces/version_5.face"
expect_rc 0
expect_out "^version 5$"
expect_out "^sizes: none$"
expect_out "^meshes 0$"
expect_out "^precomputed tables: no$"
run "$tool" face info "$faces/index_past_vertices.face"
expect_rc 1
expect_err "is not a face model the game reads: error 2 (bad file)"
run "$tool" face info "$faces/version_40.face"
expect_rc 1
expect_err "error 2 (bad file)"
run "$tool" face info "$faces/version_minus_1.face"
expect_rc 1
expect_err "error 2 (bad file)"
run "$tool" face info "$work/missing.face"
expect_rc 1
expect_err "no such file"
run "$tool" face info --help
expect_rc 0
expect_out "usage: assettool face info FILE"
run "$tool" face info
expect_rc 1
expect_err "usage: assettool face info FILE"
echo "PASS ($case_name)"
