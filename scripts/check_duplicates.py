#!/usr/bin/env python3
"""Fail when one name has a strong definition in two places.

usage: check_duplicates.py ARCHIVE_OR_OBJECT...

A linker pulling members out of static archives takes the first strong
definition of a name it meets; a second one in another member only clashes
if that member is pulled in for some other name. So two libraries (or two
members of one library) defining the same function or variable usually link
without a word, and which one wins depends on link order.
This lists the strong external definitions of every input with `nm` and
reports each name defined more than once.

Names that may legitimately repeat are left out: weak definitions (W, V:
inline functions, template instantiations, vtables and type info), GNU
unique objects (u: inline and template static data, static locals of inline
functions), ifuncs (i: nm gives them one letter whatever their binding) and
local symbols (lowercase). The address sanitizer's ODR indicators
(__odr_asan.NAME from GCC, __odr_asan_gen_NAME from clang) are left out too:
each mirrors a real global, so a real duplicate is reported once under its
own name, and clang emits them as strong even for weak vtables.

Two members of one archive may share a file name (src/a/util.cpp and
src/b/util.cpp both become util.cpp.o); the second is shown as util.cpp.o#2.

Exit status: 0 when no name is defined twice, 1 when some are, 2 when an
input is missing or `nm` cannot read it. NM and CXXFILT in the environment
override the tools used.
"""

import os
import shutil
import subprocess
import sys
from collections import defaultdict

# nm letters of global definitions that must be unique: text, data, bss,
# read-only data, small data/bss and absolute symbols, and common symbols
# (-fcommon), which the linker would merge without a word.
STRONG_TYPES = frozenset("TDBRGSAC")

INSTRUMENTATION_PREFIXES = ("__odr_asan.", "__odr_asan_gen_")

ARCHIVE_MAGICS = (b"!<arch>\n", b"!<thin>\n")


class InputError(Exception):
    pass


def is_archive(path):
    with open(path, "rb") as f:
        return f.read(8) in ARCHIVE_MAGICS


def run_nm(nm, path):
    try:
        proc = subprocess.run(
            [nm, "--defined-only", "--format=bsd", path],
            capture_output=True, text=True, check=False)
    except OSError as e:
        raise InputError(f"cannot run {nm}: {e.strerror}")
    if proc.returncode != 0:
        detail = proc.stderr.strip() or f"exit status {proc.returncode}"
        raise InputError(f"{nm} failed on {path}: {detail}")
    # Without the LTO plugin nm lists only a marker of an LTO object, not
    # its symbols, and still exits 0.
    if "plugin needed" in proc.stderr:
        raise InputError(f"{nm} cannot read {path}: {proc.stderr.strip()}")
    return proc.stdout


def parse_symbol_line(line):
    """(type, name) of one BSD-format line, or None for other lines."""
    # "<value> <type> <name>"; the value column is blank for some symbols.
    parts = line.split(None, 2)
    if len(parts) == 3 and len(parts[1]) == 1:
        return parts[1], parts[2]
    if len(parts) == 2 and len(parts[0]) == 1 and line.startswith(" "):
        return parts[0], parts[1]
    return None


def strong_definitions(nm_output, archive):
    """Yield (member, name) for each strong definition in one nm listing.

    member is None for a plain object file. For an archive, nm starts each
    member with a blank line and "member:"; members with the same name are
    numbered from the second one on so that they stay apart.
    """
    member = None
    seen_members = defaultdict(int)
    previous_blank = True
    for line in nm_output.splitlines():
        if not line.strip():
            previous_blank = True
            continue
        if archive and previous_blank and line.endswith(":") \
                and parse_symbol_line(line) is None:
            base = line[:-1]
            seen_members[base] += 1
            count = seen_members[base]
            member = base if count == 1 else f"{base}#{count}"
            previous_blank = False
            continue
        previous_blank = False
        parsed = parse_symbol_line(line)
        if parsed is None:
            continue
        kind, name = parsed
        if kind not in STRONG_TYPES:
            continue
        if name.startswith(INSTRUMENTATION_PREFIXES):
            continue
        yield member, name


def demangle(names):
    """Map each mangled name to its readable form (itself if none)."""
    names = sorted(names)
    tool = os.environ.get("CXXFILT", "c++filt")
    if not names or shutil.which(tool) is None:
        return {n: n for n in names}
    proc = subprocess.run([tool], input="\n".join(names) + "\n",
                          capture_output=True, text=True, check=False)
    out = proc.stdout.splitlines()
    if proc.returncode != 0 or len(out) != len(names):
        return {n: n for n in names}
    return dict(zip(names, out))


def display_names(paths):
    """Short names for the inputs: base names unless two inputs share one."""
    bases = [os.path.basename(p) for p in paths]
    if len(set(bases)) == len(bases):
        return dict(zip(paths, bases))
    return {p: p for p in paths}


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr if not argv else sys.stdout)
        return 2 if not argv else 0

    # The same library named twice is not a duplicate definition.
    paths = []
    seen = set()
    for p in argv:
        key = os.path.realpath(p)
        if key not in seen:
            seen.add(key)
            paths.append(p)

    nm = os.environ.get("NM") or "nm"
    where = defaultdict(list)  # mangled name -> [(path, member)]
    definitions = 0
    try:
        for path in paths:
            if not os.path.isfile(path):
                raise InputError(f"no such file: {path}")
            archive = is_archive(path)
            for member, name in strong_definitions(run_nm(nm, path), archive):
                where[name].append((path, member))
                definitions += 1
    except InputError as e:
        print(f"check_duplicates: {e}", file=sys.stderr)
        return 2

    shown = display_names(paths)
    duplicates = sorted(n for n, places in where.items() if len(places) > 1)
    if not duplicates:
        print(f"{len(paths)} archives, {definitions} definitions, "
              "no duplicates")
        return 0

    readable = demangle(duplicates)
    for name in duplicates:
        places = ", ".join(
            shown[path] + (f"({member})" if member else "")
            for path, member in where[name])
        label = f"`{readable[name]}`"
        if readable[name] != name:
            label += f" ({name})"
        print(f"duplicate definition of {label}: {places}")
    print(f"{len(duplicates)} duplicate definitions in {len(paths)} archives")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
