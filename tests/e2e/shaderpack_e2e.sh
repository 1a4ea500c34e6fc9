#!/usr/bin/env bash
# End-to-end runs of shaderpack on the project's shaders and on broken
# copies of them.
# usage: shaderpack_e2e.sh CASE PATH_TO_SHADERPACK SHADERS_FOLDER
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
tool=$2
shaders=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/e2e_lib.sh" || exit 1
. "$here/bounded_run.sh" || exit 1

# A copy of the shaders to break, and a folder for the package.
cp -r "$shaders" "$work/src" || { echo "FAIL: cannot copy the shaders"; exit 1; }
mkdir "$work/pkg"
package=$work/pkg/initLoad.cat

# The folder of the package holds exactly the names given.
expect_pkg_folder() {
  local have
  have=$(cd "$work/pkg" && ls -A | tr '\n' ' ')
  [ "$have" = "$*" ] || fail "the package's folder holds '$have', expected '$*'"
}

case "$case_name" in
  help)
    run "$tool" --help
    expect_rc 0
    expect_out "usage: shaderpack LIST OUTPUT"
    for args in "" "$work/src/package.txt" "a b c"; do
      # shellcheck disable=SC2086
      run "$tool" $args
      expect_rc 1
      expect_err "usage: shaderpack LIST OUTPUT"
    done
    ;;
  build)
    run "$tool" "$work/src/package.txt" "$package"
    expect_rc 0
    [ -s "$package" ] || fail "no package"
    head -c 3 "$package" | grep -q CAT || fail "the package is not a cat file"
    expect_pkg_folder "initLoad.cat "
    ;;
  bad-inputs)
    # Each is refused with a message and leaves no package. An endless
    # input is cut off by the tool, not by the memory cap here.
    mkdir "$work/src/folder"
    cp -r "$work/src" "$work/src_dir"
    rm "$work/src_dir/sprite.frag" && mkdir "$work/src_dir/sprite.frag"
    cp -r "$work/src" "$work/src_zero"
    ln -sf /dev/zero "$work/src_zero/model.vert"
    cp -r "$work/src" "$work/common_zero"
    ln -sf /dev/zero "$work/common_zero/common.glsl"
    while IFS='|' read -r list message; do
      run_bounded 300 30 "$tool" "$list" "$package"
      expect_not_stopped
      expect_rc 1
      expect_err "$message"
      expect_pkg_folder ""
    done <<EOF
$work/src/folder|$work/src/folder: cannot read the list: a folder, not a file
$work/src_dir/package.txt|sprite.frag: cannot read the source: a folder, not a file
/dev/zero|/dev/zero: cannot read the list: longer than the 1048576 bytes
$work/src_zero/package.txt|model.vert: cannot read the source: longer than the 1048576 bytes
$work/common_zero/package.txt|common.glsl: cannot read the shared source: longer than the 1048576 bytes
$work/missing.txt|cannot read the list: No such file or directory
EOF
    ;;
  write-fails)
    # No byte may be written: the package's write fails part-way. The
    # package of an earlier build stays whole and nothing else is left.
    echo "earlier package" >"$package"
    if (ulimit -f 0; trap '' XFSZ; exec "$tool" "$work/src/package.txt" "$package") \
      2>&1 >/dev/null | cat >"$work/err"; then rc=0; else rc=${PIPESTATUS[0]}; fi
    : >"$work/out"
    expect_rc 1
    expect_err "initLoad.cat: cannot write the package: File too large"
    [ "$(cat "$package")" = "earlier package" ] || fail "the earlier package was changed"
    expect_pkg_folder "initLoad.cat "
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "ok ($case_name)"
