#!/usr/bin/env python3
"""Runs scripts/check_layering.py over a small tree built in a temp folder.

The base tree is clean: lib_high links lib_low, and unit_tests (in
tests/high, whose subject is lib_high) links lib_high plus a foreign name
the checker must skip. Each case plants includes or changes the graph and
says what the checker must answer. The cases of a test's subject plant a
tree of the same shape as the program's: qv_ui uses qv_sound, which uses
lib_low.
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
    "tests/high/high_test.cpp": '#include "high/high.h"\n',
}

BASE_TARGETS = {
    "lib_low": {"kind": "library", "dirs": ["src/low"], "sources": [],
                "deps": []},
    "lib_high": {"kind": "library", "dirs": ["src/high"], "sources": [],
                 "deps": ["lib_low", "-Wl,--start-group"]},
    "unit_tests": {"kind": "test", "dirs": [],
                   "sources": ["tests/high/high_test.cpp"],
                   "deps": ["lib_high", "GTest::gtest"]},
}

SOUND_UI_FILES = {
    "src/sound/sound.h": ["#pragma once", '#include "low/low.h"'],
    "src/ui/ui.h": ["#pragma once", '#include "sound/sound.h"'],
    "tests/sound/sound_test.cpp": ['#include "sound/sound.h"'],
}


def library(folder, *deps):
    return {"kind": "library", "dirs": [folder], "sources": [],
            "deps": list(deps)}


def backend(folder, interface, *deps):
    """A library realising the interface of another for the program."""
    return {**library(folder, *deps), "backend_of": interface}


def helper(source, *deps):
    """A support or fake library: its sources live under tests/."""
    return {"kind": "library", "dirs": [], "sources": [source],
            "deps": list(deps)}


def binary(sources, *deps):
    return {"kind": "test", "dirs": [], "sources": sources,
            "deps": list(deps)}


SOUND_UI_TARGETS = {
    "qv_sound": library("src/sound", "lib_low"),
    "qv_ui": library("src/ui", "qv_sound"),
}


def sound_ui(**targets):
    return {**SOUND_UI_TARGETS, **targets}


SOUND_SUBJECT = "its subject qv_sound (tests/sound) does not use"

# name, lines appended to files (new files are planted), targets replaced or
# added, exit code, lines the output must hold.
CASES = [
    ("clean tree passes", {}, {}, 0,
     ["layering: 5 files, 4 includes checked, clean"]),
    ("low library including a higher header fails, every offence named",
     {"src/low/low.cpp": ['#include "high/high.h"', '#include "../high/high.h"']},
     {}, 1,
     ["src/low/low.cpp:3: includes high/high.h of lib_high, "
      "which lib_low does not depend on",
      "src/low/low.cpp:4: includes ../high/high.h of lib_high, "
      "which lib_low does not depend on"]),
    ("angle-bracket include of a higher header fails like a quoted one, "
     "system headers stay unchecked",
     {"src/low/low.cpp": ['#include <high/high.h>', '#include <SDL2/SDL.h>']},
     {}, 1,
     ["src/low/low.cpp:3: includes <high/high.h> of lib_high, "
      "which lib_low does not depend on",
      "layering: 1 include(s) against the link graph"]),
    ("library reached only through a transitive dependency passes",
     {"tests/high/high_test.cpp": ['#include "low/low.h"']}, {}, 0, []),
    ("test source including a library it does not link fails",
     {},
     {"unit_tests": binary(["tests/high/high_test.cpp"], "lib_low")}, 1,
     ["tests/high/high_test.cpp:1: includes high/high.h of lib_high, "
      "which unit_tests does not depend on"]),
    ("source shared by two tests must suit both",
     {},
     {"low_tests": binary(["tests/high/high_test.cpp"], "lib_low")}, 1,
     ["tests/high/high_test.cpp:1: includes high/high.h of lib_high, "
      "which low_tests does not depend on"]),
    ("nested folder belongs to its own target, however deep the file",
     {"src/high/boot/x/deep.h": ["#pragma once"],
      "src/high/high.cpp": ['#include "boot/x/deep.h"']},
     {"lib_boot": library("src/high/boot", "lib_high")}, 1,
     ["src/high/high.cpp:3: includes boot/x/deep.h of lib_boot, "
      "which lib_high does not depend on"]),
    ("cycle in the deps fails",
     {},
     {"lib_low": library("src/low", "lib_high")}, 1,
     ["cycle: lib_low -> lib_high -> lib_low"]),
    # A test's subject.
    ("test of sound linking the ui above it fails, naming both",
     SOUND_UI_FILES,
     sound_ui(sound_tests=binary(["tests/sound/sound_test.cpp"], "qv_ui")), 1,
     ["sound_tests links qv_ui, which " + SOUND_SUBJECT,
      "layering: 1 link(s) of tests outside their subject"]),
    ("fake dragging in a library above the subject fails",
     SOUND_UI_FILES,
     sound_ui(qv_sound_fakes=helper("tests/sound/fake_mixer.cpp", "qv_ui"),
              sound_tests=binary(["tests/sound/sound_test.cpp"],
                               "qv_sound", "qv_sound_fakes")), 1,
     ["sound_tests links qv_ui through qv_sound_fakes, which "
      + SOUND_SUBJECT]),
    ("support library dragging in a library above the subject fails",
     SOUND_UI_FILES,
     sound_ui(qv_test_support=helper("tests/support/files.cpp", "qv_ui"),
              sound_tests=binary(["tests/sound/sound_test.cpp"],
                               "qv_test_support", "qv_sound")), 1,
     ["sound_tests links qv_ui through qv_test_support, which "
      + SOUND_SUBJECT]),
    ("test linking its subject, what it uses, support and fakes passes",
     SOUND_UI_FILES,
     sound_ui(qv_sound_fakes=helper("tests/sound/fake_mixer.cpp", "qv_sound"),
              qv_test_support=helper("tests/support/files.cpp"),
              sound_tests=binary(["tests/sound/sound_test.cpp",
                                "tests/support/files.cpp"],
                               "qv_sound_fakes", "qv_test_support",
                               "lib_low")), 0,
     ["layering: 2 tests held to their subject"]),
    ("test with sources in two folders may use both subjects' libraries",
     SOUND_UI_FILES,
     sound_ui(sound_tests=binary(["tests/sound/sound_test.cpp",
                                "tests/high/high_test.cpp"],
                               "qv_sound", "lib_high")), 0, []),
    # A back end of an interface (the GL device of the device interface).
    ("test running on a back end of a library its subject uses passes",
     SOUND_UI_FILES,
     sound_ui(lib_device=backend("src/device", "lib_low", "lib_low"),
              sound_tests=binary(["tests/sound/sound_test.cpp"],
                               "qv_sound", "lib_device")), 0,
     ["layering: 2 tests held to their subject"]),
    ("back end of a library the subject does not use fails",
     SOUND_UI_FILES,
     sound_ui(lib_mixer=backend("src/mixer", "qv_sound", "qv_sound"),
              unit_tests=binary(["tests/high/high_test.cpp"],
                                "lib_high", "lib_mixer")), 1,
     ["unit_tests links lib_mixer, which its subject lib_high (tests/high) "
      "does not use",
      "unit_tests links qv_sound through lib_mixer, which its subject "
      "lib_high (tests/high) does not use"]),
    ("back end bringing in a library above the subject fails",
     SOUND_UI_FILES,
     sound_ui(lib_device=backend("src/device", "lib_low", "lib_low", "qv_ui"),
              sound_tests=binary(["tests/sound/sound_test.cpp"],
                               "qv_sound", "lib_device")), 1,
     ["sound_tests links qv_ui through lib_device, which " + SOUND_SUBJECT]),
    ("nested test folder takes the library owning the matching src folder",
     {"src/high/boot/boot.h": ["#pragma once"],
      "tests/high/boot/boot_test.cpp": ['#include "high/boot/boot.h"']},
     {"lib_boot": library("src/high/boot", "lib_high"),
      "boot_tests": binary(["tests/high/boot/boot_test.cpp"], "lib_boot"),
      "unit_tests": binary(["tests/high/high_test.cpp"], "lib_boot")}, 1,
     ["unit_tests links lib_boot, which its subject lib_high (tests/high) "
      "does not use"]),
    ("test folder with no matching src folder fails",
     {"tests/misc/misc_test.cpp": ['#include "low/low.h"']},
     {"misc_tests": binary(["tests/misc/misc_test.cpp"], "lib_low")}, 1,
     ["misc_tests: tests/misc has no matching src/misc, so its tests have "
      "no subject library; move them or give the folder one"]),
    ("test folder whose src folder no library owns fails",
     {"src/loose/loose.h": ["#pragma once"],
      "tests/loose/loose_test.cpp": ['#include "low/low.h"']},
     {"loose_tests": binary(["tests/loose/loose_test.cpp"], "lib_low")}, 1,
     ["loose_tests: no project library owns src/loose, the match of "
      "tests/loose, so its tests have no subject library; move them or "
      "give the folder one"]),
] + [
    (f"tests only under {folder} are not held to a subject",
     {**SOUND_UI_FILES, f"{folder}/run_test.cpp": ['#include "ui/ui.h"']},
     sound_ui(whole_tests=binary([f"{folder}/run_test.cpp"], "qv_ui")), 0, [])
    for folder in ("tests/app", "tests/e2e", "tests/fuzz")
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
        for name, appended, targets, code, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                build_tree(root, appended)
                graph = os.path.join(root, "layering.json")
                with open(graph, "w", encoding="utf-8") as f:
                    json.dump({"root": root,
                               "targets": {**BASE_TARGETS, **targets}}, f)
                got, out = run_checker(graph)
                self.assertEqual(got, code, out)
                for line in expected:
                    self.assertIn(line, out.splitlines(), out)

    def test_unreadable_graph_is_a_usage_error(self):
        with tempfile.TemporaryDirectory() as root:
            bad = os.path.join(root, "bad.json")
            write(root, "bad.json", '{"root": "/x", "targets": ')
            good = os.path.join(root, "good.json")
            write(root, "good.json", json.dumps({"root": root, "targets": {}}))
            for args in ([bad], [os.path.join(root, "missing.json")], [],
                         [good, good], ["--max-test-libraries", "11", good]):
                with self.subTest(args=args):
                    got, out = run_checker(*args)
                    self.assertEqual(got, 2, out)
                    self.assertTrue(out.strip(), "no message")


if __name__ == "__main__":
    unittest.main()
