#!/usr/bin/env python3
"""Builds tiny archives with and without a planted second definition and
checks what scripts/check_duplicates.py says about them.

usage: check_duplicates_test.py CHECK_SCRIPT [CXX [AR]]
CXX defaults to $CXX or c++, AR to $AR or ar.
"""

import os
import shlex
import subprocess
import sys
import tempfile
from collections import namedtuple
from concurrent.futures import ThreadPoolExecutor

# Every name here is defined again in each file that includes it, and the
# linker keeps one copy: an inline function, template instantiations, a
# vtable with its type info, an inline static member and a static local of
# an inline function; the static function and the anonymous-namespace
# variable are local to each file.
COMMON = """
inline int shared_inline() { return 7; }
template <class T> T twice(T v) { return v + v; }
static int helper() { return 3; }
namespace { int hidden = 4; }
struct Shape {
  virtual ~Shape() = default;
  virtual int sides() const { return 0; }
};
struct Registry { static inline int count = 0; };
inline int next_id() { static int id = 0; return ++id; }
inline int common_total() {
  Shape s;
  return shared_inline() + twice(2) + int(twice(2.0)) + helper() + hidden +
         s.sides() + Registry::count + next_id();
}
"""

SANITIZE = ["-fsanitize=address,undefined"]

# inputs: (file name, members) in command-line order; members is a list of
# (source path, source text) for an archive, one entry for a plain object,
# or None to pass an input built earlier in the same case once more.
# reports: how many "duplicate definition" lines the output must have.
Case = namedtuple("Case", "name inputs flags rc reports expect")


def one(src, text):
    return [(src, text)]


def planted(definition):
    """Two archives that each define `definition`."""
    return [("libqv_a.a", one("a/one.cpp", "int f() { return 1; }\n" + definition)),
            ("libqv_b.a", one("b/two.cpp", "int g() { return 2; }\n" + definition))]


CLEAN = [("libqv_a.a", one("a/f.cpp", COMMON + "int f() { return common_total(); }\n")),
         ("libqv_b.a", one("b/g.cpp", COMMON + "int g() { return common_total(); }\n"))]

BOTH = "libqv_a.a(one.cpp.o), libqv_b.a(two.cpp.o)"

CASES = [
    Case("clean: only merged and local names repeat", CLEAN, [], 0, 0,
         ["2 archives", "no duplicates"]),
    Case("clean, sanitizer build", CLEAN, SANITIZE, 0, 0, ["no duplicates"]),
    Case("same archive named twice", CLEAN[:1] + [("libqv_a.a", None)], [], 0, 0,
         ["1 archives", "no duplicates"]),

    Case("function in two archives",
         planted("int shared_name() { return 5; }\n"), [], 1, 1,
         [f"duplicate definition of `shared_name()` (_Z11shared_namev): {BOTH}"]),
    Case("extern \"C\" function in two archives",
         planted('extern "C" int shared_c() { return 5; }\n'), [], 1, 1,
         [f"duplicate definition of `shared_c`: {BOTH}"]),
    Case("initialised variable in two archives",
         planted("int shared_value = 1;\n"), [], 1, 1,
         [f"duplicate definition of `shared_value`: {BOTH}"]),
    Case("zero-initialised variable in two archives",
         planted("int shared_value;\n"), [], 1, 1, [f"`shared_value`: {BOTH}"]),
    Case("constant in two archives",
         planted("extern const int shared_value = 1;\n"), [], 1, 1,
         [f"`shared_value`: {BOTH}"]),
    Case("static data member in two archives",
         planted("struct Config { static int limit; };\nint Config::limit = 5;\n"),
         [], 1, 1, [f"`Config::limit` (_ZN6Config5limitE): {BOTH}"]),
    # The sanitizer adds an indicator next to each global; one report only.
    Case("variable in two archives, sanitizer build",
         planted("int shared_value = 1;\n"), SANITIZE, 1, 1,
         [f"`shared_value`: {BOTH}"]),

    Case("two members of one archive",
         [("libqv_a.a", [("a/one.cpp", "int shared_name() { return 1; }\n"),
                         ("a/two.cpp", "int shared_name() { return 2; }\n")])],
         [], 1, 1, ["`shared_name()` (_Z11shared_namev): "
                    "libqv_a.a(one.cpp.o), libqv_a.a(two.cpp.o)"]),
    Case("two members of one archive with the same file name",
         [("libqv_a.a", [("a/util.cpp", "int shared_name() { return 1; }\n"),
                         ("b/util.cpp", "int shared_name() { return 2; }\n")])],
         [], 1, 1, ["`shared_name()` (_Z11shared_namev): "
                    "libqv_a.a(util.cpp.o), libqv_a.a(util.cpp.o#2)"]),
    Case("object file and archive",
         [("main.cpp.o", one("main.cpp", "int shared_name() { return 1; }\n")),
          ("libqv_b.a", one("b/two.cpp", "int shared_name() { return 2; }\n"))],
         [], 1, 1, ["`shared_name()` (_Z11shared_namev): "
                    "main.cpp.o, libqv_b.a(two.cpp.o)"]),
    Case("two names in three archives",
         planted("int shared_name() { return 5; }\nint shared_value = 1;\n")
         + [("libqv_c.a", one("c/three.cpp", "int shared_value = 2;\n"))],
         [], 1, 2,
         ["`shared_name()` (_Z11shared_namev): " + BOTH,
          "`shared_value`: " + BOTH + ", libqv_c.a(three.cpp.o)",
          "2 duplicate definitions in 3 archives"]),
]


class Failure(Exception):
    pass


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True,
                          check=False)


def build(case, work, cxx, ar):
    paths = []
    built = {}
    for name, members in case.inputs:
        if members is None:
            paths.append(built[name])
            continue
        objects = []
        for src, text in members:
            src_path = os.path.join(work, src)
            os.makedirs(os.path.dirname(src_path), exist_ok=True)
            with open(src_path, "w") as f:
                f.write(text)
            obj = src_path + ".o"
            if name.endswith(".o"):
                obj = os.path.join(work, name)
            proc = run(cxx + ["-std=c++20", "-O0", *case.flags, "-c", src_path,
                              "-o", obj], work)
            if proc.returncode != 0:
                raise Failure(f"compiling {src} failed:\n{proc.stderr}")
            objects.append(obj)
        path = os.path.join(work, name)
        if name.endswith(".a"):
            # q rather than r: r would replace a member of the same name.
            proc = run([ar, "qcs", path, *objects], work)
            if proc.returncode != 0:
                raise Failure(f"ar failed:\n{proc.stderr}")
        built[name] = path
        paths.append(path)
    return paths


def check(case, script, cxx, ar):
    with tempfile.TemporaryDirectory(prefix="dupdefs.") as work:
        paths = build(case, work, cxx, ar)
        proc = run([sys.executable, script, *paths], work)
    out = proc.stdout + proc.stderr
    problems = []
    if proc.returncode != case.rc:
        problems.append(f"exit status {proc.returncode}, expected {case.rc}")
    reports = sum(line.startswith("duplicate definition of ")
                  for line in proc.stdout.splitlines())
    if reports != case.reports:
        problems.append(f"{reports} reports, expected {case.reports}")
    problems += [f"output lacks: {text}" for text in case.expect
                 if text not in out]
    if problems:
        raise Failure("\n".join(problems) + "\n--- output\n" + out)


def check_bad_input(script):
    """A missing or unreadable input is an error, not a clean result."""
    with tempfile.TemporaryDirectory(prefix="dupdefs.") as work:
        text = os.path.join(work, "notes.a")
        with open(text, "w") as f:
            f.write("not an archive\n")
        for path, message in [(os.path.join(work, "libqv_gone.a"), "no such file"),
                              (text, "notes.a")]:
            proc = run([sys.executable, script, path], work)
            if proc.returncode != 2 or message not in proc.stderr:
                raise Failure(f"{os.path.basename(path)}: exit status "
                              f"{proc.returncode}, expected 2 and '{message}' "
                              f"on stderr\n--- output\n{proc.stdout}{proc.stderr}")


def main(argv):
    if not 1 <= len(argv) <= 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    script = os.path.abspath(argv[0])
    cxx = shlex.split(argv[1] if len(argv) > 1 else os.environ.get("CXX", "c++"))
    ar = argv[2] if len(argv) > 2 else os.environ.get("AR", "ar")

    checks = [(c.name, lambda c=c: check(c, script, cxx, ar)) for c in CASES]
    checks.append(("missing or unreadable input", lambda: check_bad_input(script)))
    # Each case has its own directory; most of the time is the compiler.
    with ThreadPoolExecutor() as pool:
        results = [(name, pool.submit(fn)) for name, fn in checks]
    failed = 0
    for name, result in results:
        try:
            result.result()
            print(f"ok: {name}")
        except Failure as e:
            failed += 1
            print(f"FAIL: {name}\n{e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
