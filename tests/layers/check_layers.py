#!/usr/bin/env python3
"""Fails when a source file of src/ includes a header of a layer above its own.

    tests/layers/check_layers.py SRC_FOLDER

The layers, lowest first: base < host < patch < ui < app. A file may include
headers of its own layer and of the layers below it, and any system or
standard header; a path with ".." in it counts as going up, as it can leave
the layer through the build's links. Prints every include that goes up, with
its file and line.
"""
import os
import re
import sys

LAYERS = ["base", "host", "patch", "ui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"')
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def violations(src):
    for layer in LAYERS:
        folder = os.path.join(src, layer)
        if not os.path.isdir(folder):
            continue
        rank = LAYERS.index(layer)
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".in")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        any_include = ANY_INCLUDE.match(line)
                        if any_include and ".." in any_include.group(1).split("/"):
                            yield os.path.relpath(path, src), number, line.strip()
                        elif m and m.group(1) in LAYERS and LAYERS.index(m.group(1)) > rank:
                            yield os.path.relpath(path, src), number, line.strip()


def main():
    src = sys.argv[1]
    found = list(violations(src))
    for path, number, line in found:
        print(f"{path}:{number}: includes a layer above its own: {line}")
    if found:
        print(f"{len(found)} include(s) go up; layers, lowest first: {' < '.join(LAYERS)}")
        return 1
    print("every include goes down or stays in its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
