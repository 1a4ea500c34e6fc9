#!/usr/bin/env bash
# End-to-end runs of assettool's model info on models made by
# make_model_corpus.
# usage: model_info_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_MODEL_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=model-info
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
models=$work/files/rmd

. "$here/e2e_lib.sh" || exit 1

run "$tool" model info "$models/box_good.rmd"
expect_rc 0
expect_out "flags 0x08c7: position normal uv0 compact compact-normal skinned$"
expect_out "vertices 16, stride 28, compact layout, palette size 4$"
expect_out "^meshes 2$"
expect_out "mesh 1: two-sided, 3 records: material 0 palette 0 draw 1 (12 triangles)$"
expect_out "material 0: name 0x758e43f9, shader 'PRC0', alpha 1, bindings 0$"
expect_out "bone 1: name 0xb584df07, parent 0, offset (1 0 0)$"
expect_out "texture slots: none$"
run "$tool" model info "$models/quad_planar_32bit.rmd"
expect_rc 0
expect_out "planar layout"
expect_out "bindings 1: stage 0 slot 0$"
expect_out "texture slots: 0$"
run "$tool" model info "$models/box_index_past_vertices.rmd"
expect_rc 1
expect_err "not a model the game builds: index not below the vertex count"
run "$tool" model info "$work/missing.rmd"
expect_rc 1
expect_err "no such file"
run "$tool" model info --help
expect_rc 0
expect_out "usage: assettool model info FILE"
run "$tool" model info
expect_rc 1
expect_err "usage: assettool model info FILE"
echo "PASS ($case_name)"
