#!/usr/bin/env python3
"""`tamblin capture` as a phone on a recording: every listed tap is a photo,
and frames of another size than the recording's are named and photographed
at their own size.

usage: capture_taps_test.py BUILD_FOLDER
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

TAPS = list(range(0, 11))  # one tap per frame: each comes while the still before is written


def run(command, home):
    environment = dict(os.environ, TAMBLIN_HOME=str(home))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    completed = subprocess.run(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace", timeout=600)
    print("$", " ".join(command))
    print(completed.stdout)
    return completed


def main(build):
    build = Path(build)
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        large, small = scratch / "large", scratch / "small"
        for folder, size in ((large, "640x360"), (small, "320x180")):
            made = run([str(build / "apps/tamblin-synth/tamblin-synth"), "--out", str(folder), "--frames", "24",
                        "--size", size, "--path", "orbit"], scratch)
            if made.returncode != 0:
                return ["tamblin-synth failed"]
        # Frames 5-9 came smaller from the camera.
        description = json.loads((large / "sequence.json").read_text())
        for index in range(5, 10):
            name = description["frames"][index]["image"]
            (large / name).write_bytes((small / name).read_bytes())

        taps = ",".join(str(t) for t in TAPS)
        completed = run([str(build / "apps/tamblin/tamblin"), "capture", "--sequence", str(large), "--device", "phone",
                         "--taps", taps], scratch / "home")
        if completed.returncode != 0:
            failures.append("capture exited with %d" % completed.returncode)
        photos = re.findall(r"^photo (\d+)  frame (\d+)  image_\S+  (\d+)x(\d+)$", completed.stdout, re.MULTILINE)
        frames = [int(frame) for _, frame, _, _ in photos]
        if frames != TAPS:
            failures.append("photos of frames %s, expected one per tap %s" % (frames, TAPS))
        for _, frame, width, height in photos:
            expected = (200, 112) if 5 <= int(frame) <= 9 else (400, 225)  # the camera's size, scaled by 1.6
            if (int(width), int(height)) != expected:
                failures.append("frame %s gave a %sx%s photo, expected %dx%d" % (frame, width, height, *expected))
        if "frames 5-9 are 320x180, not the recording's 640x360" not in completed.stdout:
            failures.append("the frames of another size were not named")
        if "took no photo" in completed.stdout:
            failures.append("a tap was dropped")
    return failures


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems = main(sys.argv[1])
    for problem in problems:
        print("FAIL:", problem)
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    sys.exit(1 if problems else 0)
