#!/usr/bin/env python3
"""Runs scripts/print_floors.py over a small graph and README in a temp folder.

The graph has the program's shape in small: platform at the bottom, a
library in a nested folder (face2d_runtime, using nothing), two libraries on
one floor, one reached by a long and a short path (its floor follows the
long one), and targets that are no project library (a test, a support
library under tests/, a system library in "deps"), which the floors leave
out.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "..", "..", "scripts", "print_floors.py")


def library(folder, *deps):
    return {"kind": "library", "dirs": [folder], "sources": [],
            "deps": list(deps)}


TARGETS = {
    "qv_platform": library("src/platform", "SDL2::SDL2"),
    "qv_system": library("src/system", "qv_platform"),
    "qv_assets": library("src/assets", "qv_system", "qv_platform"),
    "qv_input": library("src/input", "qv_system"),
    "qv_ui": library("src/ui", "qv_assets", "qv_platform"),
    "qv_face2d_runtime": library("src/face2d/runtime"),
    "qv_test_support": {"kind": "library", "dirs": [],
                        "sources": ["tests/support/files.cpp"],
                        "deps": ["qv_ui"]},
    "ui_tests": {"kind": "test", "dirs": [],
                 "sources": ["tests/ui/ui_test.cpp"],
                 "deps": ["qv_ui", "qv_test_support", "GTest::gtest"]},
}

FLOORS = [
    "- floor 0: face2d_runtime, platform",
    "- floor 1: system",
    "- floor 2: assets, input",
    "- floor 3: ui",
]

BEGIN = "<!-- floors:begin -->"
END = "<!-- floors:end -->"
BEFORE = "# Title\n\nText before.\r\n\n"
AFTER = "\nText after, kept as it is.\n"


def readme(block):
    return BEFORE + "".join(line + "\n" for line in block) + AFTER


# name, README text, exit code of --check, lines its output must hold.
CHECK_CASES = [
    ("current list passes", readme([BEGIN, *FLOORS, END]), 0,
     ["README.md: floor list matches the link graph (4 floors)"]),
    ("planted stale line fails, naming both and how to regenerate",
     readme([BEGIN, *FLOORS[:3], "- floor 3: menu, ui", END]), 1,
     ["README.md: the floor list (lines 6-9) is stale",
      "  README has:     - floor 3: menu, ui",
      "  the graph says: - floor 3: ui"]),
    ("missing floor fails", readme([BEGIN, *FLOORS[:3], END]), 1,
     ["  the graph says: - floor 3: ui"]),
    ("floors out of order fail", readme([BEGIN, *reversed(FLOORS), END]), 1,
     ["README.md: the floor list (lines 6-9) is stale"]),
    ("no markers fail", readme(FLOORS), 1,
     [f"README.md: wants one {BEGIN} line followed by one {END} line "
      "(found 0 and 0)"]),
    ("markers in the wrong order fail", readme([END, *FLOORS, BEGIN]), 1,
     [f"README.md: wants one {BEGIN} line followed by one {END} line "
      "(found 1 and 1)"]),
    ("two blocks fail", readme([BEGIN, *FLOORS, END, BEGIN, END]), 1,
     [f"README.md: wants one {BEGIN} line followed by one {END} line "
      "(found 2 and 2)"]),
]


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def run(*args):
    done = subprocess.run([sys.executable, SCRIPT, *args], text=True,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout


class PrintFloorsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.graph = os.path.join(self.root, "layering.json")
        self.readme = os.path.join(self.root, "README.md")
        write(self.graph, json.dumps({"root": self.root, "targets": TARGETS}))

    def tearDown(self):
        self.dir.cleanup()

    def test_prints_one_line_per_floor(self):
        code, out = run(self.graph)
        self.assertEqual(code, 0, out)
        self.assertEqual(out.splitlines(), FLOORS)

    def test_check(self):
        for name, text, code, expected in CHECK_CASES:
            with self.subTest(name):
                write(self.readme, text)
                got, out = run("--check", self.readme, self.graph)
                self.assertEqual(got, code, out)
                lines = [line.replace(self.readme, "README.md")
                         for line in out.splitlines()]
                for line in expected:
                    self.assertIn(line, lines, out)
                if code:
                    self.assertIn("regenerate it with: python3 ", out)
                    self.assertIn(f"--write {self.readme} {self.graph}", out)
                self.assertEqual(read(self.readme), text, "check wrote")

    def test_write_replaces_only_the_block(self):
        stale = readme([BEGIN, "- floor 0: platform", "", "- floor 9: x", END])
        write(self.readme, stale)
        code, out = run("--write", self.readme, self.graph)
        self.assertEqual(code, 0, out)
        self.assertEqual(read(self.readme), readme([BEGIN, *FLOORS, END]))
        code, out = run("--check", self.readme, self.graph)
        self.assertEqual(code, 0, out)

    def test_write_without_markers_changes_nothing(self):
        text = readme(FLOORS)
        write(self.readme, text)
        code, out = run("--write", self.readme, self.graph)
        self.assertEqual(code, 1, out)
        self.assertEqual(read(self.readme), text)

    def test_cycle_and_misuse_are_errors(self):
        cyclic = os.path.join(self.root, "cyclic.json")
        write(cyclic, json.dumps({"root": self.root, "targets": {
            **TARGETS, "qv_platform": library("src/platform", "qv_ui")}}))
        write(self.readme, readme([BEGIN, *FLOORS, END]))
        for args in ([cyclic], [os.path.join(self.root, "missing.json")], [],
                     [self.graph, self.graph],
                     ["--check", self.readme, "--write", self.readme,
                      self.graph],
                     ["--check", os.path.join(self.root, "nope.md"),
                      self.graph]):
            with self.subTest(args=args):
                code, out = run(*args)
                self.assertEqual(code, 2, out)
                self.assertTrue(out.strip(), "no message")
        self.assertIn("cycle: ", run(cyclic)[1])


if __name__ == "__main__":
    unittest.main()
