#!/usr/bin/env python3
"""The include stack: every room of the library and every tool includes only rooms below it, and no
two modules include each other round a circle. Exits 1 naming each include that breaks the rule.

Usage: layers.py SOURCE_DIR
"""
import os
import re
import sys

# The rooms from the bottom up; a room may include its own modules and those of the rooms before it.
STACK = [
    "runtime",   # faults, exit statuses, threads, the host process, the console's halt
    "store",     # the term, the work series, the truncation settings
    "options",   # the command line, numbers, order tables and cuts as the programs read them
    "text",      # fixed-width texts, the clock stamp, the console, the series text files
    "shell",     # the programs' shell: name, command line, bad arguments, output, fault statuses
    "geometry",  # the exact 1/Delta of two orbits (Kepler, direction cosines) and its majorants
    "algebra",   # term and series arithmetic, the packed product
    "elliptic",  # Bessel tables, the expansions of elliptic motion, the eccentricity stage
    "legendre",  # direction-cosine series, the Legendre stage
    "evaluate",  # a series' value at points
    "plan",      # the dry run's estimates
    "record",    # the run record and the folder proof
    "run",       # the program entry, the run sequences, the product stage
    "check",     # disturb-check: the files proved against the geometry
    "collect",   # disturb-collect: the classical angles and the families in alpha
    "laplace",   # disturb-laplace: the closed form in Laplace coefficients
    "indirect",  # the indirect parts of the collector's families, from the closed form
    "secular",   # disturb-secular: the secular forms
    "python",    # the Python module, on all of the above
]

# Known circles, to be emptied by the change that removes them: the modules that may still lie on a
# circle of includes. None is left.
CIRCLE = set()

# Folders whose files are not a room: they may include anything (build folders of any name, build*).
FREE = {"tests", "bench", "fuzz", "out"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_of(path):
    """The room of a source path relative to the source folder: src/<room>/... or <tool>/..."""
    parts = path.split("/")
    if parts[0] == "src":
        return parts[1] if len(parts) > 2 else None
    return parts[0] if len(parts) > 1 else None


def module_of(path):
    """room/name of a file: a .h and its .cpp are one module."""
    room = room_of(path)
    return room + "/" + os.path.splitext(os.path.basename(path))[0]


def sources(root):
    for top in sorted(os.listdir(root)):
        if top.startswith((".", "build")) or top in FREE or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for f in sorted(files):
                if f.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


def included(root, path, text):
    """The project files PATH includes, as paths relative to the source folder (system headers and
    files that are not found are left out)."""
    out = []
    for name in INCLUDE.findall(text):
        for base in ("src", ".", os.path.dirname(path)):
            p = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
            if os.path.isfile(os.path.join(root, p)):
                out.append(p)
                break
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    rank = {r: i for i, r in enumerate(STACK)}
    faults = []
    edges = {}
    for path in sources(root):
        room = room_of(path)
        if room is None:
            continue
        if room not in rank:
            faults.append(f"{path}: room '{room}' has no place in the stack (add it to STACK in {sys.argv[0]})")
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        me = module_of(path)
        for inc in included(root, path, text):
            other = room_of(inc)
            if other is None or other not in rank:
                continue
            them = module_of(inc)
            if them != me:
                edges.setdefault(me, set()).add(them)
            if rank[other] > rank[room]:
                faults.append(f"{path}: includes {inc}: room '{other}' sits above '{room}'")
    reach = {}

    def reached(m):
        if m not in reach:
            seen, todo = set(), list(edges.get(m, ()))
            while todo:
                n = todo.pop()
                if n not in seen:
                    seen.add(n)
                    todo.extend(edges.get(n, ()))
            reach[m] = seen
        return reach[m]

    # A module on a circle reaches itself; the circle's modules reach one another both ways.
    oncircle = {m for m in edges if m in reached(m)}
    for m in sorted(oncircle - CIRCLE):
        back = sorted(n for n in oncircle if n != m and n in reached(m) and m in reached(n))
        faults.append(f"{m} lies on a circle of includes with {', '.join(back)}")
    for m in sorted(CIRCLE - oncircle):
        faults.append(f"{m} lies on no circle any more: take it out of CIRCLE")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
