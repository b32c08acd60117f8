#!/usr/bin/env python3
"""Time of each step of the main job (scripts/journey) at the test command's
size and at the full size, headless, on the release build.

How it is measured: each size runs the whole journey once, in its own fresh
scratch home with the stand-in services on free ports. A step's time is the
wall time from the moment the program is told to go on to the moment it
reports the step done (the journey's own checks of the disk run outside it);
the orbit is tamblin-synth's rendering. "browser drawn" is the time from the
program's start (the system's record of it) to the browser shown, with the
CPU time the program had used by then (a first start: the samples are
installed on the way). Memory is not warmed: every run is a fresh process,
as a person's start is. The load
average before and after and the CPU time of the whole run (all child
processes) are printed beside, since on a shared two-core machine wall times
include the waits for a core. There is no rival: these are the figures the
goals name (the whole full-size journey under 3 minutes, the browser drawn
under 1 second).

usage: bench/journey/journey_times.py [BUILD_FOLDER]   (default build/release)
"""
import os
import re
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
SIZES = [
    # name, journey options
    ("test size (tablet, 20 frames of 1280x720, the cube)",
     ["--frames", "20", "--size", "1280x720", "--processing-seconds", "1", "--reconstruct", "cube"]),
    ("full size (tablet, 40 photos of 1280x720, the cube)",
     ["--frames", "150", "--degrees", "330", "--size", "1280x720", "--reconstruct", "cube"]),
    ("the main job as scripts/run runs it (40 frames of 1280x720, the object scene, colmap)",
     ["--reconstruct", "colmap"]),
]


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(build, options):
    home = os.path.abspath(tempfile.mkdtemp(prefix="journey-bench-", dir=build))
    environment = dict(os.environ, TAMBLIN_HOME=home)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    load = os.getloadavg()[0]
    cpu = children_cpu()
    began = time.monotonic()
    completed = subprocess.run([sys.executable, str(SOURCE / "scripts/journey/journey.py"), "--build", build,
                                "--ports", "0"] + options, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    wall = time.monotonic() - began
    steps = re.findall(r"^\[\d+/\d+\] (\S+) +([\d.]+) s  (\S+)", completed.stdout, re.MULTILINE)
    drawn = re.search(r"the browser drawn ([\d.]+ s after the program began \([\d.]+ s of CPU\))", completed.stdout)
    return {"status": completed.returncode, "steps": steps, "wall": wall, "cpu": children_cpu() - cpu,
            "load": (load, os.getloadavg()[0]), "drawn": drawn.group(1) if drawn else "?", "home": home,
            "output": completed.stdout}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else str(SOURCE / "build/release")
    for name, options in SIZES:
        result = run(build, options)
        print("== %s: %s, %.1f s wall, %.1f s CPU, load %.1f -> %.1f" %
              (name, "ok" if result["status"] == 0 else "FAILED", result["wall"], result["cpu"], *result["load"]))
        for step, seconds, mark in result["steps"]:
            print("   %-10s %7s s  %s" % (step, seconds, mark))
        print("   browser drawn %s; scratch home %s" % (result["drawn"], result["home"]))
        if result["status"] != 0:
            print(result["output"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
