#!/usr/bin/env python3
"""Checks that includes between the folders of src/ point down only.

The layers, from the bottom: platform, core, converters, app, views, shell.
A file may include headers of its own layer and of the layers below it.
Prints every include that points up and exits non-zero when there is one.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "core", "converters", "app", "views", "shell"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(relative: str):
    top = relative.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".c"}:
            continue
        own = layer_of(path.relative_to(src).as_posix())
        if own is None:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = layer_of(match.group(1))
            if target is not None and target > own:
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path.relative_to(src.parent)}:{line}: "
                              f"{LAYERS[own]} includes {match.group(1)} ({LAYERS[target]} is above it)")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) point up; layers from the bottom: {', '.join(LAYERS)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
