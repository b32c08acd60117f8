#!/usr/bin/env python3
"""Time and quality of the stand-in's reconstruction worker on synthetic
orbits of tamblin-synth's object scene, at the test command's size (12 photos
of 640x360) and at the full size (40 photos of 1280x720).

How it is measured: each size renders its orbit once (not timed), copies the
frames into a fresh work folder and runs tamblin-reconstruct on them as the
stand-in would (two threads, the focal length from the sequence). The wall
and CPU time of each stage are the worker's own report ("time" lines: the
worker and colmap together); the whole run's CPU time counts all child
processes.
Every run is a fresh process, as the stand-in's are: nothing is warmed. The
load average before and after is printed beside, since on a shared two-core
machine wall times include the waits for a core. Then
tamblin-reconstruct-measure aligns the model to the truth on the camera
centres and prints accuracy, completeness and colour error. There is no
rival: the goal is the wall time (40 photos under 120 s).

usage: bench/reconstruct/reconstruct_times.py [--sizes small,full] [--keep]
           [worker options...] [BUILD_FOLDER]
       (default: both sizes, build/release; --keep leaves the sequences and
       the worker's folders in BUILD_FOLDER to look at)
"""
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
SIZES = {
    "small": ("12 photos of 640x360", ["--frames", "12", "--size", "640x360"]),
    "full": ("40 photos of 1280x720", ["--frames", "40", "--size", "1280x720"]),
}
ORBIT = ["--path", "orbit", "--degrees", "165", "--scene", "object"]


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def program(build, path):
    found = Path(build) / path
    if not found.exists():
        sys.exit(f"{found} is missing: build it first (cmake --build --preset release)")
    return str(found)


def reconstruct(build, folder, work, extra):
    sequence = json.loads((folder / "sequence.json").read_text())
    focal35 = sequence["intrinsics"]["focal"] / max(sequence["width"], sequence["height"]) * 36.0
    images = work / "images"
    images.mkdir(parents=True)
    photos = []
    for frame in sequence["frames"]:
        shutil.copy(folder / frame["image"], images / frame["image"])
        photos.append(f"{frame['image']}@{focal35:.4f}")
    command = [program(build, "apps/tamblin-services/tamblin-reconstruct"), "--work", str(work)] + extra + photos
    stages = []
    cpu_before = children_cpu()
    start = time.monotonic()
    with subprocess.Popen(command, stdout=subprocess.PIPE, text=True) as worker:
        for line in worker.stdout:
            words = line.split()
            if words[:1] == ["time"] and len(words) == 4:
                stages.append((words[1], float(words[2]), float(words[3])))
            elif words[:1] == ["error"]:
                print("  failed:", line.strip())
    wall = time.monotonic() - start
    cpu = children_cpu() - cpu_before
    return worker.returncode, wall, cpu, stages


def main():
    arguments = sys.argv[1:]
    chosen = list(SIZES)
    extra = []
    if arguments[:1] == ["--sizes"]:
        chosen = arguments[1].split(",")
        arguments = arguments[2:]
    keep = arguments[:1] == ["--keep"]
    arguments = arguments[1:] if keep else arguments
    while arguments[:1] and arguments[0].startswith("--"):
        extra += arguments[:2]
        arguments = arguments[2:]
    build = Path(arguments[0] if arguments else SOURCE / "build" / "release").resolve()
    synth = program(build, "apps/tamblin-synth/tamblin-synth")
    measure = program(build, "tools/reconstruct-measure/tamblin-reconstruct-measure")
    for name in chosen:
        title, options = SIZES[name]
        scratch = Path(tempfile.mkdtemp(prefix="reconstruct-bench-", dir=build))
        folder = scratch / "sequence"
        subprocess.run([synth, "--out", str(folder)] + options + ORBIT, check=True, stdout=subprocess.DEVNULL)
        load_before = os.getloadavg()[0]
        code, wall, cpu, stages = reconstruct(build, folder, scratch / "work", extra)
        load_after = os.getloadavg()[0]
        print(f"{title}: {wall:.1f} s wall, {cpu:.1f} s CPU (load {load_before:.1f} -> {load_after:.1f})")
        for stage, stage_wall, stage_cpu in stages:
            print(f"  {stage:10s} {stage_wall:7.1f} s wall {stage_cpu:7.1f} s CPU")
        if code == 0:
            result = scratch / "work" / "result"
            subprocess.run([measure, "--model", str(result / "tex.obj"), "--cameras", str(result / "cameras.txt"),
                            "--sequence", str(folder)], check=False)
        if keep:
            print("  kept in", scratch)
        else:
            shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
