#!/usr/bin/env python3
"""Runs scripts/check_layering.py over a small tree built in a temp folder.

The base tree is clean: lib_high links lib_low, and unit_tests links
lib_high (plus a foreign name the checker must skip). Each case plants
includes or changes the graph and says what the checker must answer.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "..", "..", "scripts", "check_layering.py")

BASE_FILES = {
    "src/low/low.h": "#pragma once\n",
    "src/low/low.cpp": '#include "low.h"\n#include <vector>\n',
    "src/high/high.h": '#pragma once\n#include "low/low.h"\n',
    # The version header is generated in the build folder: not in the tree.
    "src/high/high.cpp": '#include "high.h"\n#include "generated/version.h"\n',
    "tests/unit/high_test.cpp": '#include "high/high.h"\n',
}

BASE_TARGETS = {
    "lib_low": {"kind": "library", "dirs": ["src/low"], "sources": [],
                "deps": []},
    "lib_high": {"kind": "library", "dirs": ["src/high"], "sources": [],
                 "deps": ["lib_low", "-Wl,--start-group"]},
    "unit_tests": {"kind": "test", "dirs": [],
                   "sources": ["tests/unit/high_test.cpp"],
                   "deps": ["lib_high", "GTest::gtest"]},
}

# name, lines appended to files, targets replaced or added, options, exit
# code, lines the output must hold.
CASES = [
    ("clean tree passes", {}, {}, [], 0,
     ["layering: 5 files, 4 includes checked, clean"]),
    ("low library including a higher header fails, every offence named",
     {"src/low/low.cpp": ['#include "high/high.h"', '#include "../high/high.h"']},
     {}, [], 1,
     ["src/low/low.cpp:3: includes high/high.h of lib_high, "
      "which lib_low does not depend on",
      "src/low/low.cpp:4: includes ../high/high.h of lib_high, "
      "which lib_low does not depend on"]),
    ("library reached only through a transitive dependency passes",
     {"tests/unit/high_test.cpp": ['#include "low/low.h"']}, {}, [], 0, []),
    ("test source including a library it does not link fails",
     {},
     {"unit_tests": {"kind": "test", "dirs": [],
                     "sources": ["tests/unit/high_test.cpp"],
                     "deps": ["lib_low"]}}, [], 1,
     ["tests/unit/high_test.cpp:1: includes high/high.h of lib_high, "
      "which unit_tests does not depend on"]),
    ("source shared by two tests must suit both",
     {},
     {"low_tests": {"kind": "test", "dirs": [],
                    "sources": ["tests/unit/high_test.cpp"],
                    "deps": ["lib_low"]}}, [], 1,
     ["tests/unit/high_test.cpp:1: includes high/high.h of lib_high, "
      "which low_tests does not depend on"]),
    ("nested folder belongs to its own target, however deep the file",
     {"src/high/boot/x/deep.h": ["#pragma once"],
      "src/high/high.cpp": ['#include "boot/x/deep.h"']},
     {"lib_boot": {"kind": "library", "dirs": ["src/high/boot"],
                   "sources": [], "deps": ["lib_high"]}}, [], 1,
     ["src/high/high.cpp:3: includes boot/x/deep.h of lib_boot, "
      "which lib_high does not depend on"]),
    ("unit test linking more project libraries than allowed fails",
     {}, {}, ["--max-test-libraries", "1"], 1,
     ["unit_tests links 2 of the project's libraries (lib_high, lib_low); "
      "a unit test links at most 1"]),
    ("tests of the whole program are not limited",
     {"tests/e2e/run_test.cpp": ['#include "high/high.h"']},
     {"unit_tests": {"kind": "test", "dirs": [],
                     "sources": ["tests/e2e/run_test.cpp"],
                     "deps": ["lib_high"]}}, ["--max-test-libraries", "1"], 0,
     []),
    ("a test within the limit passes", {}, {}, ["--max-test-libraries", "2"],
     0, []),
    ("cycle in the deps fails",
     {},
     {"lib_low": {"kind": "library", "dirs": ["src/low"], "sources": [],
                  "deps": ["lib_high"]}}, [], 1,
     ["cycle: lib_low -> lib_high -> lib_low"]),
]


def build_tree(root, appended):
    for rel, text in BASE_FILES.items():
        lines = appended.get(rel, [])
        write(root, rel, text + "".join(line + "\n" for line in lines))
    for rel, lines in appended.items():
        if rel not in BASE_FILES:
            write(root, rel, "".join(line + "\n" for line in lines))


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run_checker(*args):
    done = subprocess.run([sys.executable, CHECKER, *args], text=True,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout


class CheckLayeringTest(unittest.TestCase):
    def test_cases(self):
        for name, appended, targets, options, code, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                build_tree(root, appended)
                graph = os.path.join(root, "layering.json")
                with open(graph, "w", encoding="utf-8") as f:
                    json.dump({"root": root,
                               "targets": {**BASE_TARGETS, **targets}}, f)
                got, out = run_checker(*options, graph)
                self.assertEqual(got, code, out)
                for line in expected:
                    self.assertIn(line, out.splitlines(), out)

    def test_unreadable_graph_is_a_usage_error(self):
        with tempfile.TemporaryDirectory() as root:
            bad = os.path.join(root, "bad.json")
            write(root, "bad.json", '{"root": "/x", "targets": ')
            for args in ([bad], [os.path.join(root, "missing.json")], [],
                         ["--max-test-libraries", "x", bad],
                         ["--max-test-libraries", "-1", bad]):
                with self.subTest(args=args):
                    got, out = run_checker(*args)
                    self.assertEqual(got, 2, out)
                    self.assertTrue(out.strip(), "no message")


if __name__ == "__main__":
    unittest.main()
