#!/usr/bin/env bash
# End-to-end runs of assettool's script list on the scripts and tables
# made by make_story_corpus --tool.
# usage: script_list_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_STORY_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=script-list
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --tool "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }

. "$here/e2e_lib.sh" || exit 1

f=$work/files
run "$tool" script list "$f/script.txt" "$f/commands.csv" "$f/speakers.csv" "$f/tests.csv"
expect_rc 0
expect_out "script.txt: [0-9]* bytes, slot 0$"
expect_out "^error 0, line -1$"
expect_out "^units: 1 closed$"
expect_out "unit 0: kind 0, first run 0, voices 1, first line 0$"
expect_out "unit 1: kind 0, first run 2, voices -1, first line 1$"
expect_out "^lines: 5$"
expect_out "line 1: command 0, flags 1 (plain), value 0$"
expect_out "line 2: command 2, flags 8 (block opener), value 3$"
expect_out "line 3: command 3, flags 16 (block closer), value 25$"
expect_out "^commands: 4$"
expect_out "command 0: code 3, 3 cells: \[花子\] \[一\] \[二\]$"
expect_out "command 1: code 25, 1 cells: \[甲\]$"
expect_out "command 2: code 26, 1 cells: \[\]$"
# 0xFF starts no cp932 character.
expect_out 'command 3: code 3, 1 cells: \[\\xFF0\]$'

# Without the speaker table the speaker reference is no command: error 1
# on its line, and the dialogue after it has no speaker (error 9).
run "$tool" script list "$f/script.txt" "$f/commands.csv"
expect_rc 0
expect_out "^error 9, line 1$"

# A GAME block opener without closer clears every slot.
run "$tool" script list "$f/broken.txt" "$f/commands.csv"
expect_rc 0
expect_out "^error 15, line -1$"
expect_out "cleared every slot"

# Tables larger than a slot's work area: no slot.
run "$tool" script list "$f/too_big.txt" "$f/commands.csv"
expect_rc 1
expect_out "slot -1$"
expect_out "^error 13, line -1$"
expect_err "gives no script (error 13)"

run "$tool" script list "$f/missing.txt" "$f/commands.csv"
expect_rc 1
run "$tool" script list "$f/script.txt"
expect_rc 1
run "$tool" script list --help
expect_rc 0
expect_out "usage: assettool script list SCRIPT COMMANDS.csv"
echo "PASS"
