#!/usr/bin/env python3
"""The symbol half of check_layers.py against small layers built here.

    tests/layers/check_layers_test.py CXX_COMPILER

Each case writes a few layers' sources into a fresh tree, compiles them as
the build would lay them out (a library per layer, the program's objects),
and runs the check over it: a symbol that only a layer above defines must
fail it and be named with its owner; the raise, the run-time's functions and
what a lower layer defines must not.
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")
COMPILER = None

# Every case: the sources of each layer, and the lines the check must print
# (none: it passes).
CASES = [
    (
        "a function declared below and defined in the program",
        {
            "patch/planted.cpp": "void PlantedSeam();\nvoid CallPlanted() { PlantedSeam(); }\n",
            "app/planted.cpp": "void PlantedSeam() {}\n",
        },
        ["libtesselk_patch.a (src/patch) uses PlantedSeam(), which only a layer above defines: app"],
    ),
    (
        "a variable the program defines, used by the window layer",
        {
            "ui/frame.cpp": "extern int MainWindow;\nint Main() { return MainWindow; }\n",
            "app/frame.cpp": "int MainWindow = 0;\n",
        },
        ["libtesselk_ui.a (src/ui) uses MainWindow, which only a layer above defines: app"],
    ),
    (
        "a function of a layer above that is not the program",
        {
            "host/file.cpp": "void Repaint();\nvoid Touch() { Repaint(); }\n",
            "ui/window.cpp": "void Repaint() {}\n",
            "app/main.cpp": "void Repaint();\nint main() { Repaint(); }\n",
        },
        ["libtesselk_host.a (src/host) uses Repaint(), which only a layer above defines: ui"],
    ),
    (
        "the raise, declared in base and bound by the program",
        {
            "base/exception.cpp": "struct Exception {};\n"
            "[[noreturn]] void RaiseError(const Exception&);\n"
            "void RaiseOutOfMemory() { RaiseError(Exception{}); }\n",
            "app/raise_report.cpp": "struct Exception {};\n"
            "void RaiseError(const Exception&) { for (;;) {} }\n",
        },
        [],
    ),
    (
        "the run-time's functions, which the program defines in the library's place",
        {
            "patch/list.cpp": "#include <cstdlib>\n"
            "int* Make() { return new int(1); }\n"
            "void Later() { std::atexit([] {}); }\n",
            "app/runtime.cpp": "#include <cstdlib>\n#include <new>\n"
            "void* operator new(std::size_t size) { return std::malloc(size); }\n"
            'extern "C" int atexit(void (*)()) noexcept { return 0; }\n',
        },
        [],
    ),
    (
        "a function a lower layer defines, and the program too",
        {
            "base/text.cpp": "int TextSize() { return 1; }\n",
            "patch/reader.cpp": "int TextSize();\nint Read() { return TextSize(); }\n",
            "app/main.cpp": "int TextSize() { return 2; }\n",
        },
        [],
    ),
]


def build_tree(root, sources):
    """src/ and a build of it laid out as CMake lays out ours."""
    src = os.path.join(root, "src")
    build = os.path.join(root, "build")
    os.makedirs(build)
    with open(os.path.join(build, "CMakeCache.txt"), "w", encoding="utf-8") as f:
        f.write("CMAKE_NM:FILEPATH=nm\n")
    libraries = {}
    for path, text in sources.items():
        layer, name = path.split("/")
        os.makedirs(os.path.join(src, layer), exist_ok=True)
        source = os.path.join(src, layer, name)
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        target = "tesselk" if layer == "app" else f"tesselk_{layer}"
        objects = os.path.join(build, "src", layer, "CMakeFiles", f"{target}.dir")
        os.makedirs(objects, exist_ok=True)
        obj = os.path.join(objects, name + ".o")
        subprocess.run(
            [COMPILER, "-std=c++20", "-c", source, "-o", obj], check=True, capture_output=True
        )
        if layer != "app":
            libraries.setdefault((layer, target), []).append(obj)
    for (layer, target), objects in libraries.items():
        library = os.path.join(build, "src", layer, f"lib{target}.a")
        subprocess.run(["ar", "rcs", library] + objects, check=True, capture_output=True)
    return src, build


def run_check(src, build):
    return subprocess.run(
        [sys.executable, CHECK, src, build], capture_output=True, text=True, check=False
    )


class SymbolCheckTest(unittest.TestCase):
    def test_cases(self):
        for name, sources, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                src, build = build_tree(root, sources)
                done = run_check(src, build)
                seams = [
                    line[len(build) + 2 :]
                    for line in done.stdout.splitlines()
                    if line.startswith(build + ": ") and "which only a layer above" in line
                ]
                self.assertEqual(seams, expected, done.stdout)
                self.assertEqual(done.returncode, 1 if expected else 0, done.stdout)

    def test_an_object_whose_source_is_gone_is_not_read(self):
        # A file moved out of app/ leaves its object behind in the build;
        # what it defined is defined nowhere now, which the link would tell.
        sources = {
            "ui/frame.cpp": "extern int MainWindow;\nint Main() { return MainWindow; }\n",
            "app/frame_state.cpp": "int MainWindow = 0;\n",
        }
        with tempfile.TemporaryDirectory() as root:
            src, build = build_tree(root, sources)
            os.remove(os.path.join(src, "app", "frame_state.cpp"))
            with open(os.path.join(src, "app", "main.cpp"), "w", encoding="utf-8") as f:
                f.write("int main() {}\n")
            done = run_check(src, build)
            self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    COMPILER = sys.argv.pop(1)
    unittest.main()
