#!/usr/bin/env python3
"""The commands on a disk that fills up: each reports what is on disk and
fails when it could not keep it, and in a fresh home sign-in, capture and
submit follow one another.

The full disk is a small tmpfs (mounting one needs the superuser); without
it the full-disk cases are skipped and the fresh-home case still runs.

usage: full_disk_test.py BUILD_FOLDER
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "scripts" / "journey"))
import services  # noqa: E402

PASSWORD = "lovelace"
TAPS = "0-5"


class Runner:
    def __init__(self, build, service_environment):
        self.tamblin = str(Path(build) / "apps/tamblin/tamblin")
        self.service_environment = service_environment

    def __call__(self, home, *arguments):
        environment = dict(os.environ, TAMBLIN_HOME=str(home), TAMBLIN_GALLERY_PASSWORD=PASSWORD,
                           QT_QPA_PLATFORM="offscreen", **self.service_environment)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        completed = subprocess.run([self.tamblin, *arguments], env=environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, errors="replace", timeout=300)
        print("$ tamblin", " ".join(arguments), "->", completed.returncode)
        print(completed.stdout)
        return completed


def leave_free(folder, bytes_left):
    """Fills the file system of folder until about bytes_left remain."""
    filler = Path(folder) / "filler"
    stat = os.statvfs(folder)
    free = stat.f_bavail * stat.f_frsize
    with open(filler, "ab") as out:
        out.write(b"\0" * max(0, free - bytes_left))


def readable_photos(folder):
    return sorted(p.name for p in Path(folder).glob("image_*") if p.stat().st_size > 0)


def fresh_home(run, scratch, sequence):
    """Sign in first, then capture, then submit, in a home not made yet."""
    home = scratch / "not-yet" / "home"
    failures = []
    if run(home, "signin", "ada").returncode != 0:
        failures.append("fresh home: signin failed")
    if not (home / "defaults.json").is_file():
        failures.append("fresh home: signin kept no session")
    if run(home, "capture", "--sequence", str(sequence), "--device", "phone", "--taps", TAPS,
           "--project", "fresh").returncode != 0:
        failures.append("fresh home: capture failed")
    submitted = run(home, "submit", "fresh")
    if submitted.returncode != 0:
        failures.append("fresh home: submit ended with %d, not 0" % submitted.returncode)
    return failures


def signin_on_full_disk(run, disk, sequence):
    home = disk / "home"
    home.mkdir()
    leave_free(disk, 0)
    completed = run(home, "signin", "ada")
    failures = []
    if completed.returncode == 0 or "signed in as" in completed.stdout:
        failures.append("signin on a full disk said it signed in")
    return failures


def capture_on_full_disk(run, disk, sequence):
    home = disk / "home"
    home.mkdir()
    leave_free(disk, 24 * 1024)  # room for a few photos, not all six
    completed = run(home, "capture", "--sequence", str(sequence), "--device", "phone", "--taps", TAPS,
                    "--project", "full")
    failures = []
    counted = re.search(r"^(\d+) photos, icon.jpg and metadata in (.+)$", completed.stdout, re.MULTILINE)
    on_disk = readable_photos(home / "Documents" / "full") if (home / "Documents" / "full").is_dir() else []
    if counted and int(counted.group(1)) != len(on_disk):
        failures.append("capture reported %s photos with %d on disk" % (counted.group(1), len(on_disk)))
    if len(on_disk) < 6 and completed.returncode == 0:
        failures.append("capture succeeded with %d of 6 photos on disk" % len(on_disk))
    return failures


def start_on_full_disk(run, disk, sequence):
    home = disk / "home"
    home.mkdir()
    leave_free(disk, 64 * 1024)
    completed = run(home, "start")
    failures = []
    reported = re.search(r"^samples: (\d+) of (\d+) installed", completed.stdout, re.MULTILINE)
    documents = home / "Documents"
    whole = [folder for folder in documents.iterdir() if folder.is_dir() and all(
        (folder / name).is_file() and (folder / name).stat().st_size > 0
        for name in ("scene.3dp", "icon.jpg", "tex.msh", "tex.mtl", "tex_0.jpg"))] if documents.is_dir() else []
    if reported is None:
        failures.append("start did not report its samples")
    elif int(reported.group(1)) != len(whole):
        failures.append("start reported %s samples with %d whole on disk" % (reported.group(1), len(whole)))
    elif len(whole) < int(reported.group(2)) and completed.returncode == 0:
        failures.append("start succeeded with %d of %s samples" % (len(whole), reported.group(2)))
    # With room again, the next start installs every sample whole.
    (disk / "filler").unlink()
    again = run(home, "start")
    if again.returncode != 0 or "samples: 10 of 10 installed" not in again.stdout:
        failures.append("start with room again did not install every sample")
    return failures


def submit_on_full_disk(run, disk, sequence):
    """The new scene's identifier cannot be kept: the submit stops before any photo goes."""
    home = disk / "home"
    failures = []
    if run(home, "signin", "ada").returncode != 0 or run(
            home, "capture", "--sequence", str(sequence), "--device", "phone", "--taps", TAPS,
            "--project", "full").returncode != 0:
        return ["submit on a full disk: signin or capture failed with room"]
    leave_free(disk, 0)
    completed = run(home, "submit", "full")
    if completed.returncode == 0:
        failures.append("submit succeeded on a full disk")
    if "cannot save" not in completed.stdout:
        failures.append("submit on a full disk did not say it cannot save")
    if "sent " in completed.stdout:
        failures.append("submit sent photos after a state it could not keep")
    (disk / "filler").unlink()
    again = run(home, "submit", "full")
    if again.returncode != 0:
        failures.append("submit with room again ended with %d" % again.returncode)
    return failures


CASES = [("signin", signin_on_full_disk), ("capture", capture_on_full_disk), ("start", start_on_full_disk),
         ("submit", submit_on_full_disk)]


def main(build):
    build = Path(build)
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        sequence = scratch / "orbit"
        if subprocess.run([str(build / "apps/tamblin-synth/tamblin-synth"), "--out", str(sequence), "--frames", "6",
                           "--size", "320x180", "--path", "orbit"], stdout=subprocess.DEVNULL).returncode != 0:
            return ["tamblin-synth failed"], 0
        stand_ins = services.StandIns(build / "apps/tamblin-services/tamblin-services", scratch / "services",
                                      {option: 0 for option, _, _ in services.LISTENERS}, processing_seconds=1,
                                      reconstruct="cube")
        try:
            run = Runner(build, stand_ins.start())
            failures += fresh_home(run, scratch, sequence)
            skipped = 0
            for name, case in CASES:
                disk = scratch / ("disk-" + name)
                disk.mkdir()
                if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", str(disk)],
                                  stderr=subprocess.DEVNULL).returncode != 0:
                    print("SKIP %s: no tmpfs can be mounted here" % name)
                    skipped += 1
                    continue
                try:
                    failures += case(run, disk, sequence)
                finally:
                    subprocess.run(["umount", str(disk)])
        finally:
            stand_ins.stop()
    return failures, skipped


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems, skipped = main(sys.argv[1])
    for problem in problems:
        print("FAIL:", problem)
    print("%d failed, %d full-disk cases skipped" % (len(problems), skipped))
    sys.exit(1 if problems else 0)
