#!/usr/bin/env python3
"""The desktop program under a real X server (its own Xvfb), clicked through
as a person would for the first steps of the main job: the browser's capture
button, the first capture's tutorial, photos with the capture button, the
review and its finish. Then the project must be in the registry with its
photos and their attitudes on disk. The stand-in services run on free ports
(the capture button asks the service first).

usage: click_through_test.py BUILD_FOLDER [--keep]
The scratch home, with the screen grabbed after each click in shots/, is
removed when the test passes (unless --keep) and kept (its path printed) when
it fails.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "scripts" / "journey"))
sys.dont_write_bytecode = True
import services  # noqa: E402
import xscreen  # noqa: E402

# Where a person taps on the tablet's 1024x768 landscape screen.
SKIP = (58, 731)  # the first start's introduction: "Skip"
CAPTURE_BUTTON = (512, 707)  # the browser's big round button
TUTORIAL_NEXT = (950, 727)  # "Next", on the last page "Start Capture"
TUTORIAL_PAGES = 4
SHUTTER = (512, 735)  # the capture screen's "Capture"
REVIEW = (830, 735)  # the capture screen's "Review"
FINISH = (938, 31)  # the review's "Finish"
PHOTOS = 4  # the fewest a capture is finished with


class Failure(Exception):
    pass


def wait_until(what, test, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = test()
        if result:
            return result
        time.sleep(0.2)
    raise Failure("waited %d s for %s" % (seconds, what))


class Screen:
    """An Xvfb of our own and clicks into one window of it."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
                                        "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as number:
            self.display = ":" + number.readline().strip()
        self.window = None
        self.top = 0

    def xdotool(self, *arguments):
        completed = subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.display),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return completed.stdout.strip() if completed.returncode == 0 else None

    def find(self, title):
        self.window = wait_until("the window \"%s\"" % title,
                                 lambda: (self.xdotool("search", "--onlyvisible", "--name", title) or "").split())[0]
        geometry = self.xdotool("getwindowgeometry", "--shell", self.window) or ""
        values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
        # The device's screen fills the window below its menu bar.
        self.top = int(values.get("HEIGHT", "768")) - 768

    def shot(self, path):
        """The device's screen as it is now."""
        geometry = self.xdotool("getwindowgeometry", "--shell", self.window) or ""
        values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
        xscreen.grab(self.display, path, (int(values.get("X", 0)), int(values.get("Y", 0)) + self.top, 1024, 768))

    def click(self, point):
        x, y = point
        self.xdotool("mousemove", "--window", self.window, str(x), str(y + self.top), "click", "1")
        time.sleep(0.5)

    def close(self):
        self.server.terminate()
        self.server.wait()


def registry(home):
    try:
        return json.loads((home / "defaults.json").read_text())
    except (OSError, ValueError):
        return {}


def click_through(build, home):
    stand_ins = services.StandIns(Path(build) / "apps/tamblin-services/tamblin-services", home / "services",
                                  {option: 0 for option, _, _ in services.LISTENERS})
    screen = Screen()
    program = None
    try:
        environment = dict(os.environ, TAMBLIN_HOME=str(home), DISPLAY=screen.display, **stand_ins.start())
        environment.pop("QT_QPA_PLATFORM", None)
        environment.pop("WAYLAND_DISPLAY", None)
        log = open(home / "tamblin.log", "w")
        program = subprocess.Popen([str(Path(build) / "apps/tamblin/tamblin"), "--device", "tablet"], env=environment,
                                   stdout=log, stderr=subprocess.STDOUT)
        screen.find("Tamblin")
        wait_until("the ten samples", lambda: len(registry(home).get("projectSampleList", [])) == 10)
        # The capture button waits for the service to be reached at start-up.
        wait_until("the service reached", lambda: "IsUpToDate" in (home / "tamblin.log").read_text(errors="replace"))
        shots = home / "shots"
        shots.mkdir()
        screen.shot(shots / "1-introduction.png")
        screen.click(SKIP)
        screen.shot(shots / "2-browser.png")
        screen.click(CAPTURE_BUTTON)
        screen.shot(shots / "3-tutorial.png")
        for _ in range(TUTORIAL_PAGES):
            screen.click(TUTORIAL_NEXT)
        folder = wait_until("a project folder from the capture screen",
                            lambda: [p for p in (home / "Documents").iterdir() if p.is_dir() and p.name[:2] == "20"])[0]
        # A press while the last photo is still being taken does nothing; the person presses again.
        for _ in range(4 * PHOTOS):
            if len(list(folder.glob("image_*.jpg"))) >= PHOTOS:
                break
            screen.click(SHUTTER)
            time.sleep(0.7)
        wait_until("%d photos" % PHOTOS, lambda: len(list(folder.glob("image_*.jpg"))) >= PHOTOS)
        screen.shot(shots / "4-capture.png")
        screen.click(REVIEW)
        time.sleep(1)
        screen.shot(shots / "5-review.png")
        screen.click(FINISH)
        time.sleep(1)
        screen.shot(shots / "6-captures.png")
        entry = wait_until("the capture in the registry", lambda: folder.name in registry(home).get("projectList", []))
        data = registry(home)
        index = data["projectList"].index(folder.name)
        failures = []
        if data["projectStatusList"][index] != "to_create" or data["projectIDList"][index] not in ("-1", ""):
            failures.append("registered as %s %s" % (data["projectIDList"][index], data["projectStatusList"][index]))
        photos = len(list(folder.glob("image_*.jpg")))
        attitudes = (folder / "metadata").read_text().split() if (folder / "metadata").is_file() else []
        if photos < PHOTOS or len(attitudes) != photos:
            failures.append("%d photos and %d attitudes in %s" % (photos, len(attitudes), folder))
        if program.poll() is not None:
            failures.append("the program ended with %d" % program.returncode)
        return failures if entry else ["not registered"]
    finally:
        if program is not None and program.poll() is None:
            program.terminate()
            try:
                program.wait(timeout=20)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        screen.close()
        stand_ins.stop()


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--keep"]):
        sys.exit(__doc__)
    build = sys.argv[1]
    home = Path(tempfile.mkdtemp(prefix="click-through-", dir=build)).resolve()
    try:
        failures = click_through(build, home)
    except (Failure, services.ServicesDown) as failure:
        failures = [str(failure)]
    if failures:
        print("FAILED (scratch home kept: %s):\n  %s" % (home, "\n  ".join(failures)))
        return 1
    if "--keep" in sys.argv:
        print("passed (scratch home kept: %s)" % home)
    else:
        shutil.rmtree(home, ignore_errors=True)
        print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
