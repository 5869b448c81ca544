#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own or beside it, or when a
layer built without Qt includes Qt, directly or through another layer's header.

The layers are those of docs/ARCHITECTURE.md. A folder is named by its path from the repository
root and holds every file below it that no longer-named folder of the list holds, so splitting a
folder into sub-folders only needs them listed here in their places.
"""

import re
import subprocess
import sys
from pathlib import Path

# Bottom up. A file includes headers of its own folder and of the lines below it; folders on one
# line know nothing of each other.
LAYERS = [
    ["platform/rt"],
    ["platform/db/write_path", "platform/net", "platform/ole"],
    ["platform/db/formats"],
    ["platform/db/servers"],
    ["platform/db/in_memory"],
    ["platform/gui", "tables"],
    ["merge", "transfer"],
    ["app"],
]

# These folders and everything below them build without Qt.
WITHOUT_QT = ["platform/rt", "platform/db", "platform/net", "platform/ole", "tables", "merge"]

# Tests, benchmarks, fuzz targets and tools stand outside the layers and may include any of them.
FREE = ["tests", "bench", "fuzz", "tools", "scripts"]

SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q[A-Za-z]*(/|$)")


def under(path, folders):
    """The longest of the folders that holds path, or None."""
    best = None
    for folder in folders:
        if (path == folder or path.startswith(folder + "/")) and (
            best is None or len(folder) > len(best)
        ):
            best = folder
    return best


def main():
    root = Path(__file__).resolve().parent.parent
    level = {folder: n for n, line in enumerate(LAYERS) for folder in line}
    files = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard"],
        cwd=root, capture_output=True, text=True, check=True,
    ).stdout.split()
    problems = []
    for name in files:
        if not SOURCE.search(name) or not (root / name).is_file():
            continue
        own = under(name, level)
        if own is None:
            if under(name, FREE) is None:
                problems.append(f"{name}: in no layer; place its folder in scripts/check-layers.py")
            continue
        without_qt = under(own, WITHOUT_QT) is not None
        text = (root / name).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(1)
            where = f"{name}:{number}: {own} includes"
            if QT_HEADER.match(header):
                if without_qt:
                    problems.append(f"{where} Qt ({header})")
                continue
            target = under(header, level)
            if target is None:
                if under(header, FREE) is not None:
                    problems.append(f"{where} {header}, outside the layers")
                continue
            if target == own:
                continue
            if level[target] >= level[own]:
                relation = "beside it" if level[target] == level[own] else "above it"
                problems.append(f"{where} {header} of {target}, {relation}")
            elif without_qt and under(target, WITHOUT_QT) is None:
                problems.append(f"{where} {header} of {target}, which needs Qt")
    if problems:
        print("Includes against the layers:", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
