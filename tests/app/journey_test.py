#!/usr/bin/env python3
"""The main job end to end (scripts/journey) against the stand-in services,
short enough for the test command: a tablet whose tracker takes the photos
of the filmed orbit, a phone that films the orbit as a video (File > Import
Video...; the shutter pressed at the tracker's key frames, the turn of the
view read from the pictures), and a journey whose services cannot start.

usage: journey_test.py BUILD_FOLDER tablet|phone|services-down
The scratch home is removed when the case passes and kept (its path
printed) when it fails.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
JOURNEY = SOURCE / "scripts" / "journey" / "journey.py"

# The CI size: fewer frames and, for the phone, smaller photos. A tablet
# films at least 1280x720; twenty frames of the orbit give it about ten photos.
# The stand-in answers with its cube: the reconstruction has tests of its own.
CASES = {
    "tablet": ["--device", "tablet", "--frames", "20", "--size", "1280x720", "--reconstruct", "cube"],
    "phone": ["--device", "phone", "--frames", "20", "--size", "640x360", "--reconstruct", "cube", "--source", "video"],
}
STEPS = ["orbit", "start-up", "capture", "review", "sign-in", "submit", "processing", "download", "viewer", "screenshot",
         "mail", "publish"]


def run(build, home, extra):
    environment = dict(os.environ, TAMBLIN_HOME=str(home))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    command = [sys.executable, str(JOURNEY), "--build", build, "--processing-seconds", "1"] + extra
    completed = subprocess.run(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace", timeout=900)
    print(completed.stdout)
    return completed


def journey(build, home, device):
    """Every step ok, in order, with its screenshots in the report."""
    completed = run(build, home, CASES[device] + ["--ports", "0"])
    failures = []
    if completed.returncode != 0:
        failures.append("the journey exited with %d" % completed.returncode)
    done = re.findall(r"^\[\d+/\d+\] (\S+) +[\d.]+ s  ok ", completed.stdout, re.MULTILINE)
    if done != STEPS:
        failures.append("steps done: %s, expected %s" % (done, STEPS))
    page = home / "report.html"
    text = page.read_text() if page.is_file() else ""
    for shot in ("browser", "capture", "review", "uploading", "downloaded", "viewer", "image-saved", "mailed", "recipient",
                 "capture-info", "community"):
        if 'src="journey/shots/%s.png"' % shot not in text:
            failures.append("the report does not show %s.png" % shot)
    return failures


def services_down(build, home):
    """A taken port: the journey stops before any step, says why and where the log is."""
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        completed = run(build, home, CASES["phone"] + ["--ports", str(port)])
    failures = []
    if completed.returncode == 0:
        failures.append("the journey succeeded without its services")
    if "the stand-in services did not come up" not in completed.stdout:
        failures.append("no message that the services did not come up")
    if str(home / "services" / "services.log") not in completed.stdout:
        failures.append("the message does not say where the services' log is")
    if re.search(r"^\[\d+/", completed.stdout, re.MULTILINE):
        failures.append("steps ran without the services")
    leftover = subprocess.run(["pgrep", "-f", "tamblin-services --state %s" % (home / "services")],
                              stdout=subprocess.PIPE, text=True).stdout.strip()
    if leftover:
        failures.append("tamblin-services still runs after the journey ended (pid %s)" % leftover)
    return failures


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in list(CASES) + ["services-down"]:
        sys.exit(__doc__)
    build, case = sys.argv[1], sys.argv[2]
    home = Path(tempfile.mkdtemp(prefix="journey-%s-" % case, dir=build)).resolve()
    failures = services_down(build, home) if case == "services-down" else journey(build, home, case)
    if failures:
        print("FAILED (scratch home kept: %s):\n  %s" % (home, "\n  ".join(failures)))
        return 1
    shutil.rmtree(home, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
