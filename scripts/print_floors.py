#!/usr/bin/env python3
"""Prints the project's libraries as floors, from the build's link graph.

Floor 0 holds the libraries that use no other project library; a library
that uses others sits one floor above the highest of them. The graph is the
JSON file CMake writes at configure time for the layering check
(<build>/layering.json); a library is a target of kind "library" with a
folder under src/, named without its "qv_" prefix. Names in "deps" that are
not project libraries (system libraries, test support) are ignored.

The list is Markdown, one line per floor, e.g. "- floor 3: chara, movie".
README.md carries it between the lines

  <!-- floors:begin -->
  <!-- floors:end -->

--check README fails when the lines between them differ from the list;
--write README replaces them with it and leaves the rest of the file as it
was.

Usage: print_floors.py [--check README | --write README] GRAPH_JSON
"""
import argparse
import os
import sys

# The graph is read as the layering check reads it; importing that check
# must not leave a byte-code folder in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layering import find_cycle, load_graph, project_libraries  # noqa: E402

BEGIN = "<!-- floors:begin -->"
END = "<!-- floors:end -->"
PREFIX = "qv_"


def shown(name):
    return name[len(PREFIX):] if name.startswith(PREFIX) else name


def floor_lines(graph_path):
    """The Markdown list of floors. Raises ValueError on a cycle."""
    _, targets, deps = load_graph(graph_path)
    libraries = project_libraries(targets)
    uses = {name: [d for d in deps[name] if d in libraries]
            for name in libraries}
    cycle = find_cycle(uses)
    if cycle:
        raise ValueError("cycle: " + " -> ".join(cycle))
    floors = {}

    def floor(name):
        if name not in floors:
            floors[name] = 1 + max((floor(d) for d in uses[name]), default=-1)
        return floors[name]

    by_floor = {}
    for name in libraries:
        by_floor.setdefault(floor(name), []).append(shown(name))
    return [f"- floor {n}: {', '.join(sorted(by_floor[n]))}"
            for n in sorted(by_floor)]


def find_block(lines):
    """(first, last) indices of the lines between the markers, or a reason
    why there is no single block."""
    begins = [i for i, line in enumerate(lines) if line.strip() == BEGIN]
    ends = [i for i, line in enumerate(lines) if line.strip() == END]
    if len(begins) != 1 or len(ends) != 1 or ends[0] < begins[0]:
        return None, (f"wants one {BEGIN} line followed by one {END} line "
                      f"(found {len(begins)} and {len(ends)})")
    return (begins[0] + 1, ends[0]), None


def regenerate(readme, graph):
    return (f"regenerate it with: python3 {os.path.abspath(__file__)} "
            f"--write {os.path.abspath(readme)} {os.path.abspath(graph)}")


def main(argv):
    parser = argparse.ArgumentParser(
        prog="print_floors.py",
        description="Prints the libraries as floors of the link graph.")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", metavar="README",
                      help="fail when README's floor list differs")
    mode.add_argument("--write", metavar="README",
                      help="rewrite README's floor list")
    parser.add_argument("graph", metavar="GRAPH_JSON")
    args = parser.parse_args(argv[1:])

    try:
        wanted = floor_lines(args.graph)
    except (OSError, ValueError, KeyError, TypeError, AttributeError) as e:
        print(f"print_floors: cannot read {args.graph}: {e}", file=sys.stderr)
        return 2
    readme = args.check or args.write
    if not readme:
        print("\n".join(wanted))
        return 0

    try:
        with open(readme, encoding="utf-8", newline="") as f:
            text = f.read()
    except OSError as e:
        print(f"print_floors: cannot read {readme}: {e}", file=sys.stderr)
        return 2
    lines = text.splitlines(keepends=True)
    block, why = find_block(lines)
    if block is None:
        print(f"{readme}: {why}")
        print(f"put the two lines where the list belongs, then "
              f"{regenerate(readme, args.graph)}")
        return 1
    first, last = block
    found = [line.rstrip("\r\n") for line in lines[first:last]]

    if args.write:
        if found != wanted:
            lines[first:last] = [line + "\n" for line in wanted]
            with open(readme, "w", encoding="utf-8", newline="") as f:
                f.write("".join(lines))
            print(f"{readme}: floor list rewritten")
        return 0

    if found == wanted:
        print(f"{readme}: floor list matches the link graph "
              f"({len(wanted)} floors)")
        return 0
    where = (f"lines {first + 1}-{last}" if last > first
             else f"empty, after line {first}")
    print(f"{readme}: the floor list ({where}) is stale")
    for line in found:
        if line not in wanted:
            print(f"  README has:     {line}")
    for line in wanted:
        if line not in found:
            print(f"  the graph says: {line}")
    print(regenerate(readme, args.graph))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
