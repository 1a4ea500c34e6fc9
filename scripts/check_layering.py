#!/usr/bin/env python3
"""Checks that the includes of every source file follow the link graph.

A file may include headers of its own target, or of a target its target
links directly or through other targets. Both forms are checked: a quoted
include is looked up beside the including file, then under src/, tests/
and the root; one in angle brackets only under src/ and tests/ (the
project's include folders), so a system header such as <vector> or
<SDL2/SDL.h> is never taken for a project one. The graph comes from the JSON file
CMake writes at configure time:

  {"root": "/abs/source/root",
   "targets": {"qv_x": {"kind": "library", "dirs": ["src/x"], "sources": [],
                        "deps": ["qv_y", "GTest::gtest"]}, ...}}

Names in "deps" that are not targets of the file (imported targets, linker
flags) are ignored.

A test target also has to stay within its subject: a test whose sources are
under tests/<folder>/ links only the library owning src/<folder> and what
that library uses, directly or through others. Support and fake libraries
(targets whose sources live under tests/) count through what they link, so
they cannot bring in a higher library either. A test with sources in
several test folders may use what any of their subjects uses. Tests whose
sources are all under tests/app/, tests/e2e/ or tests/fuzz/ run the whole
program (or feed one reader from a corpus) and are not held to a subject;
sources under tests/support/ name no subject. A test folder with no matching
src folder fails: its tests have nothing to be held to until they move.

A test may also link a back end of a library its subjects use: a library
whose "backend_of" names the library whose interface it realises (the GL
device realises the device interface), so that tests of what draws through
the interface can draw through the real device. Whatever else the back end
links is held to the subjects like any other link.

Usage: check_layering.py GRAPH_JSON
"""
import json
import os
import re
import sys

EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def load_graph(path):
    """(root, targets, deps) with deps cut down to the file's own targets."""
    with open(path, encoding="utf-8") as f:
        graph = json.load(f)
    root = os.path.normpath(graph["root"])
    targets = graph["targets"]
    for t in targets.values():
        if not all(isinstance(t.get(k, []), list)
                   for k in ("dirs", "sources", "deps")):
            raise ValueError("dirs, sources and deps must be lists")
    deps = {name: [d for d in t.get("deps", []) if d in targets]
            for name, t in targets.items()}
    return root, targets, deps


def find_cycle(deps):
    """Returns one cycle as a list of names (first == last), or None."""
    state = {}  # name -> "open" while on the DFS stack, "done" after
    stack = []

    def visit(name):
        state[name] = "open"
        stack.append(name)
        for dep in deps[name]:
            if state.get(dep) == "open":
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                cycle = visit(dep)
                if cycle:
                    return cycle
        stack.pop()
        state[name] = "done"
        return None

    for name in deps:
        if name not in state:
            cycle = visit(name)
            if cycle:
                return cycle
    return None


def closure(deps, name, memo):
    """The target itself and everything it links, directly or not."""
    if name not in memo:
        reach = {name}
        for dep in deps[name]:
            reach |= closure(deps, dep, memo)
        memo[name] = reach
    return memo[name]


class Owners:
    def __init__(self, root, targets):
        self.dirs = {}     # absolute folder -> target
        self.sources = {}  # absolute file -> [targets listing it]
        for name, t in targets.items():
            for d in t.get("dirs", []):
                self.dirs[os.path.normpath(os.path.join(root, d))] = name
            for s in t.get("sources", []):
                path = os.path.normpath(os.path.join(root, s))
                self.sources.setdefault(path, []).append(name)

    def by_dir(self, path):
        """The target of the deepest folder holding path, or None."""
        return self.of_folder(os.path.dirname(path))

    def of_folder(self, folder):
        """The target of folder or of the deepest folder holding it."""
        while True:
            if folder in self.dirs:
                return self.dirs[folder]
            parent = os.path.dirname(folder)
            if parent == folder:
                return None
            folder = parent

    def of_header(self, path):
        owner = self.by_dir(path)
        return [owner] if owner else self.sources.get(path, [])

    def of_includer(self, path):
        """Every target that compiles path; it has to satisfy each one."""
        owner = self.by_dir(path)
        listed = self.sources.get(path, [])
        return ([owner] if owner and owner not in listed else []) + listed

    def files(self):
        found = {p for p in self.sources if os.path.isfile(p)}
        for folder in self.dirs:
            for here, _, names in os.walk(folder):
                found.update(os.path.join(here, n) for n in names
                             if n.endswith(EXTENSIONS))
        return sorted(found)


def resolve(root, includer, text, angled):
    """The file an include names, or None when it is not in the tree."""
    bases = ((os.path.join(root, "src"), os.path.join(root, "tests"))
             if angled else
             (os.path.dirname(includer), os.path.join(root, "src"),
              os.path.join(root, "tests"), root))
    for base in bases:
        path = os.path.normpath(os.path.join(base, text))
        if os.path.isfile(path):
            return path
    return None


# Whole-program and corpus tests have no subject; support code names none.
UNBOUND_TESTS = ("tests/app/", "tests/e2e/", "tests/fuzz/")
SUPPORT_TESTS = ("tests/support/",)


def project_libraries(targets):
    """The library targets with a folder under src/."""
    return {name for name, t in targets.items()
            if t.get("kind") == "library"
            and any(d.startswith("src/") for d in t.get("dirs", []))}


def test_folders(root, sources):
    """The tests/<folder> holding each source that should name a subject, or
    None when every source is under a folder with no subject."""
    shown = [os.path.relpath(os.path.normpath(os.path.join(root, s)), root)
             .replace(os.sep, "/") for s in sources]
    if not shown or all(s.startswith(UNBOUND_TESTS) for s in shown):
        return None
    return sorted({os.path.dirname(s) for s in shown
                   if s.startswith("tests/")
                   and not s.startswith(UNBOUND_TESTS + SUPPORT_TESTS)})


def subject_of(root, owners, project, folder):
    """(library owning src/ under the test folder's name, None) or
    (None, why there is none)."""
    src = "src" + folder[len("tests"):]
    path = os.path.join(root, src)
    if not os.path.isdir(path):
        return None, f"{folder} has no matching {src}"
    owner = owners.of_folder(os.path.normpath(path))
    if owner not in project:
        return None, f"no project library owns {src}, the match of {folder}"
    return owner, None


def through(deps, memo, test, library):
    """The direct dependency of test by which it reaches library."""
    if library in deps[test]:
        return library
    return next(d for d in deps[test] if library in closure(deps, d, memo))


def tests_above_subject(root, targets, deps, owners, memo):
    """(checked tests, messages) for every test linking a project library
    its subjects do not use, or lacking a subject."""
    project = project_libraries(targets)
    messages = []
    checked = 0
    for name, t in sorted(targets.items()):
        if t.get("kind") != "test":
            continue
        folders = test_folders(root, t.get("sources", []))
        if folders is None:
            continue
        checked += 1
        if not folders:
            messages.append(f"{name} has no source in a test folder to take "
                            f"its subject from")
            continue
        subjects = {}
        missing = []
        for folder in folders:
            owner, why = subject_of(root, owners, project, folder)
            if owner:
                subjects.setdefault(owner, []).append(folder)
            else:
                missing.append(why)
        if missing:
            messages.extend(f"{name}: {why}, so its tests have no subject "
                            f"library; move them or give the folder one"
                            for why in missing)
            continue
        allowed = set()
        for subject in subjects:
            allowed |= closure(deps, subject, memo)
        allowed |= {b for b, bt in targets.items()
                    if bt.get("backend_of") in allowed}
        described = ", ".join(f"{s} ({', '.join(f)})"
                              for s, f in sorted(subjects.items()))
        whose = ("its subject " + described + " does not use"
                 if len(subjects) == 1
                 else "none of its subjects " + described + " uses")
        for library in sorted((closure(deps, name, memo) & project) - allowed):
            via = through(deps, memo, name, library)
            by = "" if via == library else f" through {via}"
            messages.append(f"{name} links {library}{by}, which {whose}")
    return checked, messages


def parse_args(argv):
    """The graph path, or None when misused."""
    args = argv[1:]
    if len(args) != 1 or args[0].startswith("-"):
        return None
    return args[0]


def main(argv):
    parsed = parse_args(argv)
    if parsed is None:
        print("usage: check_layering.py GRAPH_JSON", file=sys.stderr)
        return 2
    graph_path = parsed
    try:
        root, targets, deps = load_graph(graph_path)
    except (OSError, ValueError, KeyError, TypeError, AttributeError) as e:
        print(f"check_layering: cannot read {graph_path}: {e!r}", file=sys.stderr)
        return 2

    cycle = find_cycle(deps)
    if cycle:
        print("cycle: " + " -> ".join(cycle))
        return 1

    owners = Owners(root, targets)
    memo = {}
    offences = checked = 0
    files = owners.files()
    for path in files:
        shown = os.path.relpath(path, root)
        users = owners.of_includer(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, angled = match.groups()
            header = resolve(root, path, quoted or angled, angled is not None)
            wanted = owners.of_header(header) if header else []
            if not wanted:
                continue  # generated, system or nobody's
            named = quoted or f"<{angled}>"
            checked += 1
            for user in users:
                if not set(wanted) & closure(deps, user, memo):
                    offences += 1
                    print(f"{shown}:{number}: includes {named} of "
                          f"{' or '.join(wanted)}, which {user} does not "
                          f"depend on")
    tests, above = tests_above_subject(root, targets, deps, owners, memo)
    for message in above:
        print(message)
    if offences:
        print(f"layering: {offences} include(s) against the link graph")
    if above:
        print(f"layering: {len(above)} link(s) of tests outside their subject")
    if offences or above:
        return 1
    print(f"layering: {tests} tests held to their subject")
    print(f"layering: {len(files)} files, {checked} includes checked, clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
