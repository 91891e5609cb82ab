#!/usr/bin/env python3
"""Line coverage of src/patch/ per file from `llvm-cov export -summary-only`
(JSON on standard input), as scripts/fuzz-long prints it: the readers of what
comes from outside, the choice and the apply that act on them, then the rest.

    fuzz_coverage_table.py SOURCE_ROOT GOAL_PERCENT < summary.json

Exits 0; the last line says whether both groups reach the goal.
"""
import json
import os
import sys

GROUPS = [
    ("readers of the payload, the block and the journal",
     ["payload_locator.cpp", "patch_reader.cpp", "record_stream.cpp", "payload_image.cpp",
      "check_block.cpp", "undo_data.cpp", "journal.cpp"]),
    ("the choice and the apply",
     ["choose.cpp", "identify.cpp", "obstacles.cpp", "way_back.cpp", "apply.cpp",
      "working_payload.cpp", "session.cpp", "write_path.cpp", "result_prediction.cpp",
      "write_plan.cpp", "record_writer.cpp"]),
]


def main():
    root, goal = sys.argv[1], float(sys.argv[2])
    folder = os.path.join(os.path.realpath(root), "src", "patch") + os.sep
    lines = {}
    for data in json.load(sys.stdin)["data"]:
        for entry in data["files"]:
            name = os.path.realpath(entry["filename"])
            if name.startswith(folder):
                summary = entry["summary"]["lines"]
                lines[name[len(folder):]] = (summary["covered"], summary["count"])
    grouped = [name for _, names in GROUPS for name in names]
    rest = sorted(name for name in lines if name not in grouped and name.endswith(".cpp"))
    met = True
    print(f"   {'src/patch/':<24} {'lines':>6} {'covered':>8} {'cover':>7}")
    for title, names in GROUPS + [("the rest of src/patch/", rest)]:
        print(f"   -- {title}")
        covered = count = 0
        for name in names:
            got, of = lines.get(name, (0, 0))
            covered += got
            count += of
            share = 100.0 * got / of if of else 0.0
            print(f"   {name:<24} {of:>6} {got:>8} {share:>6.1f}%")
        share = 100.0 * covered / count if count else 0.0
        print(f"   {'all of them':<24} {count:>6} {covered:>8} {share:>6.1f}%")
        if names is not rest:
            met = met and share >= goal
    print(f"   goal {goal:.0f} % of the readers and of the choice and the apply: "
          f"{'met' if met else 'NOT met'}")


if __name__ == "__main__":
    main()
