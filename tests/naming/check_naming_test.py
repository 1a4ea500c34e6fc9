#!/usr/bin/env python3
"""Runs scripts/check_naming.py over small planted sources.

Each case writes one file and says which names the checker must refuse
(none: the file passes). The planted offences are the shapes a camel-case
local or parameter takes; the clean cases are what sits next to them in the
project's code and must not be taken for one.
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "..", "..", "scripts", "check_naming.py")

# name, file name, source, refused names as "line: kind 'name'".
CASES = [
    ("camel-case local in a function body",
     "a.cpp",
     "float Lift(float distance) {\n"
     "  const float fullLift = distance * 2.0f;\n"
     "  return fullLift;\n"
     "}\n",
     ["2: local 'fullLift'"]),
    ("camel-case parameters of a definition and a declaration",
     "a.h",
     "void PullToward(Node& n, const Float3& target, float fullLift, bool steadyLift = false);\n"
     "struct Body {\n"
     "  void Turn(const Matrix44& headFrame) const;\n"
     "  Body(int rootBone) : bone_(rootBone) {}\n"
     "  int bone_;\n"
     "};\n",
     ["1: parameter 'fullLift'", "1: parameter 'steadyLift'",
      "3: parameter 'headFrame'", "4: parameter 'rootBone'"]),
    ("locals of every statement shape",
     "a.cpp",
     "void F(std::vector<Node>& nodes) {\n"
     "  for (const Node& eachNode : nodes) Use(eachNode);\n"
     "  for (int i = 0, lastIndex = 3; i < lastIndex; ++i) {}\n"
     "  if (auto* foundNode = Find(nodes); foundNode != nullptr) {}\n"
     "  const auto& [firstNode, secondNode] = Pair(nodes);\n"
     "  std::lock_guard<std::mutex> heldLock(mutex_);\n"
     "  static int callCount = 0;\n"
     "  try {\n"
     "  } catch (const std::exception& caughtError) {\n"
     "  }\n"
     "  switch (nodes.size()) {\n"
     "    case 1: {\n"
     "      int onlyOne = 1;\n"
     "    }\n"
     "  }\n"
     "}\n",
     ["2: local 'eachNode'", "3: local 'lastIndex'", "4: local 'foundNode'",
      "5: local 'firstNode'", "5: local 'secondNode'", "6: local 'heldLock'",
      "7: local 'callCount'", "9: local 'caughtError'", "13: local 'onlyOne'"]),
    ("lambda parameters and locals, also inside a call's arguments",
     "a_test.cpp",
     "TEST(Chains, Pull) {\n"
     "  auto pull = [&](int nodeIndex) { int pulledBy = nodeIndex; return pulledBy; };\n"
     "  std::sort(v.begin(), v.end(), [](const Row& leftRow, const Row& b) { return leftRow.x < b.x; });\n"
     "}\n"
     "INSTANTIATE_TEST_SUITE_P(All, Rows, testing::ValuesIn(kRows),\n"
     "                         [](const testing::TestParamInfo<Row>& paramInfo) { return paramInfo.name; });\n",
     ["2: parameter 'nodeIndex'", "2: local 'pulledBy'",
      "3: parameter 'leftRow'", "6: parameter 'paramInfo'"]),
    ("snake_case, constants, fields and formula letters pass",
     "a.cpp",
     "struct PhysicsNode {\n"
     "  Float3 vPos;\n"
     "  float fGravityScale = 1.0f;\n"
     "  int iRootBone{-1};\n"
     "  void (*onStep)(PhysicsNode* node, float step_time);\n"
     "};\n"
     "namespace {\n"
     "constexpr float kLiftFull = 10.0f;\n"
     "}  // namespace\n"
     "void Place(const FaceGrid& grid, float spread_rate) {\n"
     "  constexpr int kRows = 4;\n"
     "  static const float kStops[] = {0.0f, 1.0f};\n"
     "  const float R = grid.row, C1 = grid.c1, NA = R + C1;\n"
     "  PhysicsNode n;\n"
     "  n.vPos = Float3{};\n"
     "  n.fGravityScale = spread_rate * kStops[1];\n"
     "  struct Row {\n"
     "    int startFrame;\n"
     "  } rows[kRows] = {};\n"
     "}\n",
     []),
    ("calls, products and templates in conditions are not declarations",
     "a.cpp",
     "void G(Portrait* p) {\n"
     "  if (pending_ && IsIdle()) Restore();\n"
     "  if (skip && Key(t) == 1) return;\n"
     "  while (a < b && c > dValue) Step();\n"
     "  ok && Run(p);\n"
     "  total = total * Scale(p);\n"
     "  s.groups = static_cast<Group*>(::operator new[](sizeof(Group) * kGroupCount, std::nothrow));\n"
     "  delete[] p;\n"
     "  int values[kCount] = {kFirstValue, kSecondValue};\n"
     "}\n",
     []),
    ("a local named like a constant but not const is refused",
     "a.cpp",
     "int H() {\n"
     "  int kCounter = 0;\n"
     "  return kCounter;\n"
     "}\n",
     ["2: local 'kCounter'"]),
    ("comments, strings and preprocessor lines are not read",
     "a.cpp",
     "#define DECLARE(x) int camelLocal = x;\n"
     "// int camelLocal = 1;\n"
     "/* void F(int camelParam); */\n"
     "const char* kText = \"int camelLocal = 1;\";\n"
     "const char* kRaw = R\"(void F(int camelParam) {})\";\n"
     "int I(int good_name) {\n"
     "  int value = 1'000 + good_name;\n"
     "  char c = '\\'';\n"
     "  int afterLiterals = value + c;\n"
     "  return afterLiterals;\n"
     "}\n",
     ["9: local 'afterLiterals'"]),
]


def run_checker(*args):
    done = subprocess.run([sys.executable, CHECKER, *args], text=True,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout


class CheckNamingTest(unittest.TestCase):
    def test_cases(self):
        for name, file_name, source, refused in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                path = os.path.join(root, file_name)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(source)
                code, out = run_checker(path)
                found = sorted(line.split(":", 1)[1].strip().replace(" is not in snake_case", "")
                               for line in out.splitlines() if line.startswith(path))
                expected = sorted(refused)
                self.assertEqual(found, expected, out)
                self.assertEqual(code, 1 if refused else 0, out)

    def test_folder(self):
        # A folder is walked for C++ sources and headers; other files are
        # not read.
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src", "game"))
            files = {"a.cpp": "int F(int unitCount) { return unitCount; }\n",
                     "a.h": "void G(float fullLift);\n",
                     "b.cpp": "int H(int unit_count) { return unit_count; }\n",
                     "notes.txt": "int camelCase = 1;\n",
                     "make.py": "def f(camelCase): pass\n"}
            for name, text in files.items():
                with open(os.path.join(root, "src", "game", name), "w", encoding="utf-8") as f:
                    f.write(text)
            code, out = run_checker(os.path.join(root, "src"))
            self.assertEqual(code, 1, out)
            self.assertIn("game/a.cpp:1: parameter 'unitCount' is not in snake_case", out)
            self.assertIn("game/a.h:1: parameter 'fullLift' is not in snake_case", out)
            self.assertIn("naming: 2 name(s) not in snake_case in 3 files", out)

if __name__ == "__main__":
    unittest.main()
