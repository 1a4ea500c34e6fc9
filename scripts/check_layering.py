#!/usr/bin/env python3
"""Checks that the quoted includes of every source file follow the link graph.

A file may include headers of its own target, or of a target its target
links directly or through other targets. The graph comes from the JSON file
CMake writes at configure time:

  {"root": "/abs/source/root",
   "targets": {"qv_x": {"kind": "library", "dirs": ["src/x"], "sources": [],
                        "deps": ["qv_y", "GTest::gtest"]}, ...}}

Names in "deps" that are not targets of the file (imported targets, linker
flags) are ignored.

With --max-test-libraries N, a test target also fails when it links (directly
or not) more than N of the project's libraries (the library targets with a
folder under src/), unless all its sources are under tests/app/ or
tests/e2e/, whose tests run the whole program: a unit test that drags in
most of the game is a sign that a call reaches up without a hook.

Usage: check_layering.py [--max-test-libraries N] GRAPH_JSON
"""
import json
import os
import re
import sys

EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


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
        folder = os.path.dirname(path)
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


def resolve(root, includer, text):
    for base in (os.path.dirname(includer), os.path.join(root, "src"),
                 os.path.join(root, "tests"), root):
        path = os.path.normpath(os.path.join(base, text))
        if os.path.isfile(path):
            return path
    return None


WHOLE_PROGRAM_TESTS = ("tests/app/", "tests/e2e/")


def wide_tests(root, targets, deps, memo, limit):
    """(test, [project libraries]) for each unit test linking over limit."""
    project = {name for name, t in targets.items()
               if t.get("kind") == "library"
               and any(d.startswith("src/") for d in t.get("dirs", []))}
    found = []
    for name, t in sorted(targets.items()):
        if t.get("kind") != "test":
            continue
        sources = [os.path.relpath(os.path.join(root, s), root)
                   for s in t.get("sources", [])]
        if sources and all(s.startswith(WHOLE_PROGRAM_TESTS) for s in sources):
            continue
        linked = sorted(closure(deps, name, memo) & project)
        if len(linked) > limit:
            found.append((name, linked))
    return found


def parse_args(argv):
    """(graph path, test library limit or None), or None when misused."""
    args = argv[1:]
    limit = None
    if len(args) == 3 and args[0] == "--max-test-libraries":
        try:
            limit = int(args[1])
        except ValueError:
            return None
        args = args[2:]
    if len(args) != 1 or (limit is not None and limit < 0):
        return None
    return args[0], limit


def main(argv):
    parsed = parse_args(argv)
    if parsed is None:
        print("usage: check_layering.py [--max-test-libraries N] GRAPH_JSON",
              file=sys.stderr)
        return 2
    graph_path, limit = parsed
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
            header = match and resolve(root, path, match.group(1))
            wanted = owners.of_header(header) if header else []
            if not wanted:
                continue  # generated, system or nobody's
            checked += 1
            for user in users:
                if not set(wanted) & closure(deps, user, memo):
                    offences += 1
                    print(f"{shown}:{number}: includes {match.group(1)} of "
                          f"{' or '.join(wanted)}, which {user} does not "
                          f"depend on")
    wide = wide_tests(root, targets, deps, memo, limit) if limit is not None else []
    for name, linked in wide:
        print(f"{name} links {len(linked)} of the project's libraries "
              f"({', '.join(linked)}); a unit test links at most {limit}")
    if offences:
        print(f"layering: {offences} include(s) against the link graph")
    if offences or wide:
        return 1
    print(f"layering: {len(files)} files, {checked} includes checked, clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
