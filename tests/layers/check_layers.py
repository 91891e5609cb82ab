#!/usr/bin/env python3
"""Fails when a layer of src/ uses a layer above its own.

    tests/layers/check_layers.py SRC_FOLDER [BUILD_FOLDER [OTHER_BUILD_FOLDER ...]]

The layers, lowest first: base < host < patch < ui < app. A file may include
headers of its own layer and of the layers below it, and any system or
standard header; a path with ".." in it counts as going up, as it can leave
the layer through the build's links.

An include is only half of it: a lower layer can declare a function that only
a higher one defines, which compiles and links in the program and nowhere
else. So each layer's built library (and the program's own objects) is read
with nm, and a symbol that a layer leaves undefined and that only a layer
above it defines is a seam going up. The one deliberate seam is the raise
(RAISE_SEAM below). BUILD_FOLDER, the build the test runs in, is always
read; each OTHER_BUILD_FOLDER (the MinGW builds, say) is read when it is
there and up to date, as only they hold the window layer and the program.

Prints every include and every symbol that goes up, with where it is.
"""
import os
import re
import shutil
import subprocess
import sys

LAYERS = ["base", "host", "patch", "ui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"')
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# The one seam that goes up on purpose: base declares how an error is raised
# (base/exception.h) and leaves it to whoever links the layers. The program
# binds it to its error report (app/raise_report.cpp), the tests and mkpatch
# to a raise that throws. Any other symbol that only a higher layer defines
# is a fault.
RAISE_SEAM = {"RaiseError"}

# Not ours at all: the C and C++ run-time's functions, which the layers use
# as declared by the toolchain's headers and which the program defines in
# place of the library's (app/runtime_errors.cpp raises where the library
# would throw; app/process_start.cpp, without the C run-time's start-up
# code, keeps atexit). Names in std and the allocation operators, and these
# C functions.
RUNTIME_PREFIXES = ("std::", "operator new", "operator delete")
RUNTIME_C_FUNCTIONS = {"atexit"}

# What each layer builds: a static library, or the program's own objects.
TARGETS = {
    "base": "tesselk_base",
    "host": "tesselk_host",
    "patch": "tesselk_patch",
    "ui": "tesselk_ui",
    "app": "tesselk",
}
# One line of nm's output: an address unless undefined, a type, a name.
SYMBOL = re.compile(r"^[0-9a-fA-F]*\s+([A-Za-z])\s(.+)$")
DEFINED_TYPES = set("TDBRWVCGSIu")


def include_violations(src):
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


def cache_entries(build):
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Za-z_0-9]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                entries[m.group(1)] = m.group(2)
    return entries


def nm_of(entries):
    """The build's nm; gcc-nm where there is one, as it reads LTO objects too."""
    archiver = entries.get("CMAKE_CXX_COMPILER_AR", "")
    if "gcc-ar" in os.path.basename(archiver):
        gcc_nm = os.path.join(
            os.path.dirname(archiver), os.path.basename(archiver).replace("gcc-ar", "gcc-nm")
        )
        if os.path.exists(gcc_nm):
            return gcc_nm
    return entries.get("CMAKE_NM") or shutil.which("nm")


def layer_files(src, build):
    """Each layer's library, or for the program its objects whose source is
    still in src/app (a moved file leaves its old object behind)."""
    files = {}
    for layer in LAYERS[:-1]:
        library = os.path.join(build, "src", layer, f"lib{TARGETS[layer]}.a")
        if os.path.exists(library):
            files[layer] = [library]
    objects = os.path.join(build, "src", "app", "CMakeFiles", "tesselk.dir")
    found = []
    for root, _, names in os.walk(objects):
        for name in sorted(names):
            source, extension = os.path.splitext(name)
            relative = os.path.relpath(os.path.join(root, source), objects)
            if extension in (".o", ".obj") and os.path.exists(os.path.join(src, "app", relative)):
                found.append(os.path.join(root, name))
    if found:
        files["app"] = found
    return files


def is_up_to_date(build, entries, layers):
    ninja = entries.get("CMAKE_MAKE_PROGRAM", "")
    if os.path.basename(ninja) != "ninja":
        return True
    targets = [TARGETS[layer] for layer in layers]
    done = subprocess.run(
        [ninja, "-C", build, "-n"] + targets, capture_output=True, text=True, check=False
    )
    return done.returncode == 0 and "no work to do" in done.stdout


def symbols(nm, paths):
    """(defined, undefined): the global names the files define and use, as
    the linker sees them (gcc-nm cannot demangle an LTO object's names)."""
    defined, undefined = set(), set()
    done = subprocess.run([nm] + paths, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"{nm} failed on {' '.join(paths)}: {done.stderr.strip()}")
    for line in done.stdout.splitlines():
        m = SYMBOL.match(line)
        if not m:
            continue
        kind, name = m.groups()
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED_TYPES:
            defined.add(name)
    return defined, undefined - defined


def demangled(names, underscore):
    """The names as the source spells them. 32-bit Windows puts an
    underscore before every name, which c++filt is told to take off."""
    names = sorted(names)
    if not names:
        return {}
    command = ["c++filt"] + (["--strip-underscore"] if underscore else [])
    done = subprocess.run(
        command, input="\n".join(names) + "\n", capture_output=True, text=True, check=True
    )
    plain = done.stdout.splitlines()
    if underscore:
        # c++filt leaves a C name as it is.
        plain = [
            text[1:] if text == name and text.startswith("_") else text
            for name, text in zip(names, plain)
        ]
    return dict(zip(names, plain))


def is_allowed(name):
    if name.split("(")[0] in RAISE_SEAM:
        return True
    if name.startswith(RUNTIME_PREFIXES):
        return True
    return name in RUNTIME_C_FUNCTIONS


def symbol_violations(src, build):
    """Yields (layer, symbol, the layers above that define it)."""
    entries = cache_entries(build)
    nm = nm_of(entries)
    underscore = os.path.basename(nm).startswith("i686-w64-mingw32-")
    files = layer_files(src, build)
    defined, needed = {}, {}
    for layer, paths in files.items():
        defined[layer], needed[layer] = symbols(nm, paths)
    for layer in files:
        rank = LAYERS.index(layer)
        below = [each for each in LAYERS[: rank + 1] if each in files]
        above = [each for each in LAYERS[rank + 1 :] if each in files]
        seams = {}
        for name in needed[layer]:
            if any(name in defined[each] for each in below):
                continue
            owners = [each for each in above if name in defined[each]]
            if owners:
                seams[name] = owners
        plain = demangled(seams, underscore)
        for name in sorted(seams, key=plain.get):
            if not is_allowed(plain[name]):
                yield layer, plain[name], seams[name]


def describe(build, layer):
    if layer == "app":
        return f"{build}: the program's objects (src/app)"
    return f"{build}: lib{TARGETS[layer]}.a (src/{layer})"


def main():
    src = sys.argv[1]
    builds = sys.argv[2:3]
    others = sys.argv[3:]
    failed = False

    found = list(include_violations(src))
    for path, number, line in found:
        print(f"{path}:{number}: includes a layer above its own: {line}")
    if found:
        print(f"{len(found)} include(s) go up; layers, lowest first: {' < '.join(LAYERS)}")
        failed = True
    else:
        print("every include goes down or stays in its layer")

    for build in others:
        if os.path.realpath(build) in map(os.path.realpath, builds):
            continue
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            print(f"{build}: not there, its libraries not read")
            continue
        layers = list(layer_files(src, build))
        if not layers:
            print(f"{build}: holds no layer's library, none read")
            continue
        if not is_up_to_date(build, cache_entries(build), layers):
            print(f"{build}: not up to date with the sources, its libraries not read")
            continue
        builds.append(build)

    for build in builds:
        layers = list(layer_files(src, build))
        if not layers:
            print(f"{build}: holds no layer's library; build it first")
            failed = True
            continue
        seams = list(symbol_violations(src, build))
        for layer, name, owners in seams:
            print(
                f"{describe(build, layer)} uses {name}, which only a layer above defines: "
                f"{', '.join(owners)}"
            )
        if seams:
            print(
                f"{build}: {len(seams)} symbol(s) go up; the only seam allowed is the raise "
                f"({', '.join(sorted(RAISE_SEAM))})"
            )
            failed = True
        else:
            print(f"{build}: no symbol of {', '.join(layers)} goes up but the raise")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
