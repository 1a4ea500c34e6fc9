#!/usr/bin/env python3
"""Writes the controls that `quorvale --help` prints into README.md.

The README's player part shows the controls table between two marker
lines; the program makes the table from its default key table, so copying
it from --help keeps the README to what the program binds. Run it after a
change of the bindings or of their words.

Usage: readme_controls.py [--check] QUORVALE [README]
  QUORVALE is a built program; README defaults to the README.md beside
  this script's folder. With --check nothing is written: it exits 1, with
  the difference, when the README's block is not what --help prints.
"""
import difflib
import os
import subprocess
import sys

BEGIN = "<!-- controls: scripts/readme_controls.py writes this block from quorvale --help -->"
END = "<!-- end of controls -->"


def controls_of(program):
    out = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Controls"):
            return lines[i:]
    sys.exit(f"readme_controls.py: {program} --help prints no controls")


def main(argv):
    check = bool(argv) and argv[0] == "--check"
    if check:
        argv = argv[1:]
    if not 1 <= len(argv) <= 2:
        sys.exit(__doc__.split("\n\n")[-1])
    program = argv[0]
    readme = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                           "README.md")
    with open(readme, encoding="utf-8") as f:
        text = f.read().splitlines()
    if text.count(BEGIN) != 1 or text.count(END) != 1 or text.index(BEGIN) > text.index(END):
        sys.exit(f"readme_controls.py: {readme} has no controls block (the lines {BEGIN} and {END})")
    begin, end = text.index(BEGIN), text.index(END)
    block = ["```text"] + controls_of(program) + ["```"]
    old = text[begin + 1:end]
    if check:
        if old == block:
            return 0
        sys.stdout.writelines(difflib.unified_diff([l + "\n" for l in old], [l + "\n" for l in block],
                                                   "README.md", "quorvale --help"))
        return 1
    with open(readme, "w", encoding="utf-8") as f:
        f.write("\n".join(text[:begin + 1] + block + text[end:]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
