#!/usr/bin/env python3
"""Fails when a room of mkpatch includes a room it does not link, or a room
above its own, or when the rooms' uses go round in a circle.

    tests/layers/check_tool_rooms.py TOOL_FOLDER

TOOL_FOLDER is tools/mkpatch. Its CMakeLists.txt names the rooms, lowest
first (set(MKPATCH_ROOMS ...)); each room's folder names the rooms it links
(mkpatch_room(ROOM USES ...)). A room may use only rooms below it; a file of
a room may include headers of its own room and of the rooms it uses, and any
header outside mkpatch. Only the entry point (main.cpp) and the raise
binding stand outside the rooms. A path with ".." in it counts as going up.
Prints every fault with its file and line.
"""
import os
import re
import sys

ROOMS = re.compile(r"set\(MKPATCH_ROOMS\s+([^)]*)\)")
ROOM = re.compile(r"mkpatch_room\((\w+)((?:\s+\w+)*)\s*\)")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
OUTSIDE_ROOMS = {"CMakeLists.txt", "main.cpp", "raise_by_throwing.cpp"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def declared(tool):
    """The rooms lowest first, and what each says it uses."""
    order = ROOMS.search(read(os.path.join(tool, "CMakeLists.txt"))).group(1).split()
    uses = {}
    for room in order:
        m = ROOM.search(read(os.path.join(tool, room, "CMakeLists.txt")))
        words = m.group(2).split() if m else []
        if not m or m.group(1) != room or (words and words[0] != "USES"):
            raise SystemExit(f"{room}/CMakeLists.txt: no mkpatch_room({room} USES ...)")
        uses[room] = words[1:]
    return order, uses


def circle(graph):
    """One circle of the graph as a list of rooms, or None."""
    state = {}

    def visit(room, path):
        state[room] = "open"
        for used in sorted(graph.get(room, ())):
            if state.get(used) == "open":
                return path[path.index(used):] + [used]
            if used not in state:
                found = visit(used, path + [used])
                if found:
                    return found
        state[room] = "done"
        return None

    for room in sorted(graph):
        if room not in state:
            found = visit(room, [room])
            if found:
                return found
    return None


def faults(tool):
    order, uses = declared(tool)
    rank = {room: number for number, room in enumerate(order)}
    for room in order:
        for used in uses[room]:
            if used not in rank:
                yield f"{room}/CMakeLists.txt: uses {used}, which is no room"
            elif rank[used] >= rank[room]:
                yield f"{room}/CMakeLists.txt: uses {used}, which is not below it"

    included = {room: set() for room in order}
    for name in sorted(os.listdir(tool)):
        path = os.path.join(tool, name)
        if os.path.isdir(path) and name not in rank:
            yield f"{name}/: a folder that is no room (MKPATCH_ROOMS in CMakeLists.txt)"
        elif not os.path.isdir(path) and name not in OUTSIDE_ROOMS:
            yield f"{name}: belongs to no room"
    for room in order:
        folder = os.path.join(tool, room)
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                shown = os.path.relpath(path, tool)
                for number, line in enumerate(read(path).splitlines(), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    parts = m.group(1).split("/")
                    if ".." in parts:
                        yield f"{shown}:{number}: goes up by a relative path: {line.strip()}"
                    elif parts[0] != "mkpatch":
                        continue
                    elif len(parts) != 3 or parts[1] not in rank:
                        yield f"{shown}:{number}: names no room: {line.strip()}"
                    elif parts[1] != room:
                        included[room].add(parts[1])
                        if parts[1] not in uses[room]:
                            where = "above" if rank[parts[1]] > rank[room] else "not linked by"
                            yield (f"{shown}:{number}: includes {parts[1]}, {where} "
                                   f"{room}: {line.strip()}")

    for graph, what in ((uses, "the rooms' uses"), (included, "the includes")):
        found = circle(graph)
        if found:
            yield f"{what} go round in a circle: {' -> '.join(found)}"


def main():
    tool = sys.argv[1]
    found = list(faults(tool))
    for fault in found:
        print(fault)
    if found:
        order, _ = declared(tool)
        print(f"{len(found)} fault(s); rooms, lowest first: {' < '.join(order)}")
        return 1
    print("every room includes only its own and the rooms below it that it links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
