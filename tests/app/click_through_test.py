#!/usr/bin/env python3
"""The desktop program under a real X server (its own Xvfb), clicked through
as a person would for the first steps of the main job: the browser's capture
button, the first capture's tutorial, photos by hand (a tablet's switch turned to manual), the
review and its finish, as a tablet or as a phone. Then the project must be in
the registry with its photos and their attitudes on disk. The stand-in
services run on free ports (the capture button asks the service first).

usage: click_through_test.py BUILD_FOLDER [tablet|phone] [--keep]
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

# Where a person taps on each device's screen (the tablet's is 1024x768
# landscape, the phone's 320x480 portrait): the first start's introduction
# ("Skip"), the browser's big round button, the tutorial's "Next" (on its
# last page "Start Capture"), the capture screen's automatic switch (tablets),
# shutter and "Review", the review's "Finish".
DEVICES = {
    "tablet": {"screen": (1024, 768), "skip": (58, 731), "capture": (512, 707), "next": (950, 727), "shutter": (472, 735),
               "switch": (560, 735), "review": (830, 735), "finish": (938, 31)},
    "phone": {"screen": (320, 480), "skip": (58, 443), "capture": (160, 438), "next": (255, 439), "shutter": (160, 439),
              "review": (274, 21), "finish": (267, 23)},
}
TUTORIAL_PAGES = 4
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

    def __init__(self, size):
        self.width, self.height = size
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
        self.top = int(values.get("HEIGHT", str(self.height))) - self.height

    def shot(self, path):
        """The device's screen as it is now."""
        geometry = self.xdotool("getwindowgeometry", "--shell", self.window) or ""
        values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
        xscreen.grab(self.display, path,
                     (int(values.get("X", 0)), int(values.get("Y", 0)) + self.top, self.width, self.height))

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


def click_through(build, home, device):
    taps = DEVICES[device]
    stand_ins = services.StandIns(Path(build) / "apps/tamblin-services/tamblin-services", home / "services",
                                  {option: 0 for option, _, _ in services.LISTENERS})
    screen = Screen(taps["screen"])
    program = None
    try:
        # The capture screen films the synthetic orbit, not a camera the machine may have.
        environment = dict(os.environ, TAMBLIN_HOME=str(home), DISPLAY=screen.display, TAMBLIN_CAMERA="synthetic",
                           **stand_ins.start())
        environment.pop("QT_QPA_PLATFORM", None)
        environment.pop("WAYLAND_DISPLAY", None)
        log = open(home / "tamblin.log", "w")
        program = subprocess.Popen([str(Path(build) / "apps/tamblin/tamblin"), "--device", device], env=environment,
                                   stdout=log, stderr=subprocess.STDOUT)
        screen.find("Tamblin")
        wait_until("the ten samples", lambda: len(registry(home).get("projectSampleList", [])) == 10)
        # The capture button waits for the service to be reached at start-up.
        wait_until("the service reached", lambda: "IsUpToDate" in (home / "tamblin.log").read_text(errors="replace"))
        shots = home / "shots"
        shots.mkdir()
        screen.shot(shots / "1-introduction.png")
        screen.click(taps["skip"])
        screen.shot(shots / "2-browser.png")
        screen.click(taps["capture"])
        screen.shot(shots / "3-tutorial.png")
        for _ in range(TUTORIAL_PAGES):
            screen.click(taps["next"])
        folder = wait_until("a project folder from the capture screen",
                            lambda: [p for p in (home / "Documents").iterdir() if p.is_dir() and p.name[:2] == "20"])[0]
        # A tablet starts automatic: the person turns the switch to manual to
        # take the photos by hand. A press while the last photo is still being
        # taken does nothing; the person presses again.
        if "switch" in taps:
            screen.click(taps["switch"])
        for _ in range(4 * PHOTOS):
            if len(list(folder.glob("image_*.jpg"))) >= PHOTOS:
                break
            screen.click(taps["shutter"])
            time.sleep(0.7)
        wait_until("%d photos" % PHOTOS, lambda: len(list(folder.glob("image_*.jpg"))) >= PHOTOS)
        screen.shot(shots / "4-capture.png")
        screen.click(taps["review"])
        time.sleep(1)
        screen.shot(shots / "5-review.png")
        screen.click(taps["finish"])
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
    arguments = sys.argv[1:]
    keep = "--keep" in arguments
    arguments = [argument for argument in arguments if argument != "--keep"]
    if len(arguments) not in (1, 2) or arguments[1:] not in ([], ["tablet"], ["phone"]):
        sys.exit(__doc__)
    build, device = arguments[0], (arguments[1:] or ["tablet"])[0]
    home = Path(tempfile.mkdtemp(prefix="click-through-%s-" % device, dir=build)).resolve()
    try:
        failures = click_through(build, home, device)
    except (Failure, services.ServicesDown) as failure:
        failures = [str(failure)]
    if failures:
        print("FAILED (scratch home kept: %s):\n  %s" % (home, "\n  ".join(failures)))
        return 1
    if keep:
        print("passed (scratch home kept: %s)" % home)
    else:
        shutil.rmtree(home, ignore_errors=True)
        print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
