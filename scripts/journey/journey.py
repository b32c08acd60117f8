#!/usr/bin/env python3
"""The program's main job, step by step, against the running stand-in services.

Each step runs the same commands a person would type, in the scratch home
given by TAMBLIN_HOME. A step prints one line with its time; the first step
that fails stops the journey with what failed, why and where its log is.
At the end report.html is written into the scratch home (report.py).
"""
import argparse
import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keeps the source folder clean
sys.path.insert(0, str(Path(__file__).resolve().parent))
import report  # noqa: E402

# Members of the stand-in gallery (docs/services.md).
GALLERY_USER = "ada"
GALLERY_PASSWORD = "lovelace"


class StepFailed(Exception):
    pass


class Journey:
    def __init__(self, build, home, frames, size):
        self.build = Path(build)
        self.home = Path(home)
        self.frames = frames
        self.size = size
        self.work = self.home / "journey"
        self.logs = self.work / "logs"
        self.shots = self.work / "shots"
        self.logs.mkdir(parents=True, exist_ok=True)
        self.shots.mkdir(parents=True, exist_ok=True)
        self.project = None
        self.results = []
        self.log = None

    def tamblin(self, *arguments, **options):
        return self.run([str(self.build / "apps/tamblin/tamblin"), *arguments], **options)

    def run(self, command, env=None, expect=0):
        """Runs one command, its output going to the step's log; returns the output."""
        environment = dict(os.environ, **(env or {}))
        with open(self.log, "a") as log:
            log.write("$ " + " ".join(command) + "\n")
        try:
            completed = subprocess.run(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True, errors="replace")
        except OSError as error:
            raise StepFailed("cannot run %s: %s" % (command[0], error.strerror))
        with open(self.log, "a") as log:
            log.write(completed.stdout)
            log.write("(exit %d)\n" % completed.returncode)
        if completed.returncode != expect:
            last = completed.stdout.strip().splitlines()[-1:] or ["no output"]
            raise StepFailed("%s exited with %d: %s" % (Path(command[0]).name + " " + " ".join(command[1:2]),
                                                        completed.returncode, last[0]))
        return completed.stdout

    def available(self, command):
        """Whether the built program has a command of that name (its help lists it)."""
        try:
            help_text = subprocess.run([str(self.build / "apps/tamblin/tamblin"), "--help"], stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True).stdout
        except OSError:
            return False
        return re.search(r"^\s+%s\b" % re.escape(command), help_text, re.MULTILINE) is not None

    @staticmethod
    def written(picture):
        if not picture.is_file() or picture.stat().st_size == 0:
            raise StepFailed("the command ended well but wrote no %s" % picture.name)
        return picture

    # The steps. Each returns (summary, picture or None).

    def start_up(self):
        output = self.tamblin("start")
        documents = self.home / "Documents"
        samples = [p for p in documents.iterdir() if p.is_dir() and p.name != "Inbox"] if documents.is_dir() else []
        # How many samples the headless start-up left in place (none says so rather than stop the journey).
        found = "%d samples installed" % len(samples) if samples else "no samples installed by tamblin start"
        return "%s; %s" % (found, output.strip().splitlines()[-1]), None

    def browser(self):
        shot = self.shots / "browser.png"
        self.tamblin("screenshot", "--screen", "browser", "--out", str(shot))
        return "the project browser, drawn headless at the device's size", self.written(shot)

    def orbit(self):
        sequence = self.work / "orbit"
        self.run([str(self.build / "apps/tamblin-synth/tamblin-synth"), "--out", str(sequence), "--frames",
                  str(self.frames), "--size", self.size, "--path", "orbit"])
        return "%d frames of %s around an object, with attitude and ground truth" % (self.frames, self.size), None

    def capture(self):
        output = self.tamblin("capture", "--sequence", str(self.work / "orbit"))
        found = re.search(r"^project (.+)$", output, re.MULTILINE)
        if not found:
            raise StepFailed("the capture did not say which project it made")
        self.project = found.group(1)
        photos = len(re.findall(r"^photo \d+", output, re.MULTILINE))
        icon = self.home / "Documents" / self.project / "icon.jpg"
        return "project %s: %d photos taken by the tracker, reviewed and finished" % (self.project, photos), \
            icon if icon.is_file() else None

    def sign_in(self):
        self.tamblin("signin", GALLERY_USER, env={"TAMBLIN_GALLERY_PASSWORD": GALLERY_PASSWORD})
        return "signed in to the stand-in gallery as %s" % GALLERY_USER, None

    def submit(self):
        self.tamblin("submit", self.project, "--wait")
        status = self.tamblin("status", self.project)
        if "downloaded" not in status:
            raise StepFailed("after submit --wait the project is not \"downloaded\": %s" % status.strip())
        return "created, uploaded, processed, fetched: %s" % status.strip().splitlines()[-1], None

    def viewer(self):
        shot = self.shots / "viewer.png"
        output = self.tamblin("render", self.project, "--out", str(shot), "--size", "800x600", "--orbit", "30")
        return output.strip().splitlines()[-1], self.written(shot)

    def not_yet(self, command, what):
        def step():
            if self.available(command):
                return "skipped: tamblin %s exists but the journey does not drive it yet" % command, None
            return "not yet available (no tamblin %s command): %s" % (command, what), None
        step.optional = True
        return step

    def steps(self):
        return [
            ("start-up", self.start_up),
            ("browser", self.browser),
            ("orbit", self.orbit),
            ("capture", self.capture),
            ("sign-in", self.sign_in),
            ("submit", self.submit),
            ("viewer", self.viewer),
            ("mail", self.not_yet("mail", "the scene mailed to the outbox")),
            ("publish", self.not_yet("publish", "published to the gallery, seen in the community tab")),
        ]

    def go(self):
        steps = self.steps()
        failed = None
        for number, (name, step) in enumerate(steps, 1):
            self.log = self.logs / ("%02d-%s.log" % (number, name))
            self.log.write_text("")
            before = report.snapshot(self.home, skip=[self.work, self.home / "services"])
            began = time.monotonic()
            try:
                summary, picture = step()
                ok = True
            except StepFailed as failure:
                summary, picture, ok = str(failure), None, False
            seconds = time.monotonic() - began
            after = report.snapshot(self.home, skip=[self.work, self.home / "services"])
            skipped = getattr(step, "optional", False)
            mark = "ok" if ok and not skipped else ("--" if ok else "FAILED")
            print("[%d/%d] %-9s %6.1f s  %-6s %s" % (number, len(steps), name, seconds, mark, summary), flush=True)
            self.results.append(report.Step(number, name, seconds, mark, summary, picture,
                                            report.difference(before, after), self.log))
            if not ok:
                failed = (name, summary)
                break
        page = report.write(self.home / "report.html", self.home, self.results)
        if failed:
            print("journey: step '%s' failed: %s" % failed)
            print("journey: its log is %s (all logs: %s, services: %s)" %
                  (self.log, self.logs, self.home / "services" / "services.log"))
        print("report: %s" % page)
        return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the build folder, e.g. build/release")
    parser.add_argument("--frames", type=int, default=40)
    parser.add_argument("--size", default="1280x720")
    arguments = parser.parse_args()
    home = os.environ.get("TAMBLIN_HOME")
    if not home:
        sys.exit("journey: TAMBLIN_HOME must name the scratch home")
    return Journey(arguments.build, home, arguments.frames, arguments.size).go()


if __name__ == "__main__":
    sys.exit(main())
