#!/usr/bin/env python3
"""The program's main job from start to end against the local stand-in services.

The stand-ins start first (services.py); a synthetic orbit is rendered; then
`tamblin journey` drives the running program through its screens step by
step (start-up, capture, review, sign-in, submit, processing, download,
viewer, then the viewer's share sheet: an image saved, the scene mailed, the
scene published and found in the community tab), pausing after each step while this script checks what the step left
on disk (checks.py) and notes what changed. One line per step with its time;
the first step that fails stops the journey with what failed, why and where
its log is. report.html is written into the scratch home (report.py).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keeps the source folder clean
sys.path.insert(0, str(Path(__file__).resolve().parent))
import checks  # noqa: E402
import report  # noqa: E402
import services  # noqa: E402
import sources  # noqa: E402

# Members of the stand-in gallery (docs/services.md).
GALLERY_USER = "ada"
GALLERY_PASSWORD = "lovelace"
# Driven steps, in order.
DRIVEN = ["start-up", "capture", "review", "sign-in", "submit", "processing", "download", "viewer", "screenshot", "mail",
          "publish"]


class Journey:
    def __init__(self, arguments, home):
        self.arguments = arguments
        self.build = Path(arguments.build)
        self.home = Path(home)
        self.work = self.home / "journey"
        self.logs = self.work / "logs"
        self.shots = self.work / "shots"
        self.services_folder = self.home / "services"
        for folder in (self.logs, self.shots):
            folder.mkdir(parents=True, exist_ok=True)
        self.state = checks.State(self.home, arguments.device, self.services_folder, arguments.reconstruct, arguments.source)
        self.results = []
        self.total = 1 + len(DRIVEN)
        self.skip = [self.work, self.services_folder]
        self.program = None

    def snapshot(self):
        return report.snapshot(self.home, skip=self.skip)

    def record(self, name, seconds, ok, summary, pictures, changes, log):
        number = len(self.results) + 1
        mark = "ok" if ok else "FAILED"
        print("[%d/%d] %-10s %6.1f s  %-6s %s" % (number, self.total, name, seconds, mark, summary), flush=True)
        self.results.append(report.Step(number, name, seconds, mark, summary, pictures, changes, log))

    def orbit(self):
        log = self.logs / "01-orbit.log"
        sequence = self.work / "orbit"
        command = [str(self.build / "apps/tamblin-synth/tamblin-synth"), "--out", str(sequence), "--frames",
                   str(self.arguments.frames), "--size", self.arguments.size, "--path", "orbit", "--degrees",
                   str(self.arguments.degrees), "--scene", self.arguments.scene]
        if self.arguments.texture:
            command += ["--texture", self.arguments.texture]
        began = time.monotonic()
        with open(log, "w") as output:
            output.write("$ %s\n" % " ".join(command))
            output.flush()
            try:
                ok = subprocess.run(command, stdout=output, stderr=subprocess.STDOUT).returncode == 0
            except OSError as error:
                output.write("cannot run: %s\n" % error.strerror)
                ok = False
        first = sequence / "frame_00000.png"
        summary = ("%d frames of %s over %g degrees around an object, with attitude and ground truth" %
                   (self.arguments.frames, self.arguments.size, self.arguments.degrees)) if ok else "tamblin-synth could not render the orbit"
        if ok and self.arguments.source != "synthetic":
            try:
                with open(log, "a") as output:
                    if self.arguments.source == "video":
                        sources.make_video(sequence, self.work / "orbit.mp4")
                        summary += "; filmed as an H.264 video, orbit.mp4"
                    else:
                        photos = sources.make_photos(sequence, self.work / "photos", self.arguments.photos)
                        summary += "; %d of them as JPEG photos with EXIF" % len(photos)
                    output.write(summary + "\n")
            except (OSError, subprocess.CalledProcessError) as error:
                ok = False
                summary = "the orbit could not be made into %s: %s" % (self.arguments.source, error)
        self.record("orbit", time.monotonic() - began, ok, summary, [first] if first.is_file() else [], [], log)
        return ok

    def driver_command(self):
        filmed = {"synthetic": ["--sequence", str(self.work / "orbit")],
                  "video": ["--video", str(self.work / "orbit.mp4")],
                  "photos": ["--photos", str(self.work / "photos")]}[self.arguments.source]
        command = [str(self.build / "apps/tamblin/tamblin"), "--device", self.arguments.device, "journey"] + filmed + [
                   "--shots", str(self.shots), "--handshake", "--user", GALLERY_USER]
        if self.arguments.device == "phone":
            command += ["--taps", self.arguments.taps]
        if self.arguments.window:
            command += ["--window", "--pause", str(self.arguments.pause), "--stay"]
        return command

    def drive(self, environment):
        """Runs the program's own journey, checking each step once it is done.

        True when every step was fine. With a window the program is still
        running on the viewer when this returns (self.program)."""
        command = self.driver_command()
        if not self.arguments.window:
            environment = dict(environment, QT_QPA_PLATFORM="offscreen")
        number = len(self.results) + 1
        log = self.logs / ("%02d-%s.log" % (number, DRIVEN[0]))
        before = self.snapshot()
        began = time.monotonic()
        shots = []
        self.program = program = subprocess.Popen(command, env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                                  stderr=subprocess.STDOUT, text=True, errors="replace", bufsize=1)
        output = open(log, "w", buffering=1)
        output.write("$ %s\n" % " ".join(command))
        for line in program.stdout:
            output.write(line)
            words = line.rstrip("\n").split(" ", 5)
            if line.startswith("journey: shot "):
                shots.append(Path(line[len("journey: shot "):].strip()))
            if line.startswith("journey: registry ") and len(words) >= 5:
                self.state.reported = (words[3], words[4])
            if not line.startswith("journey: done ") or len(words) < 5:
                continue
            name, verdict = words[2], words[3]
            summary = words[5] if len(words) > 5 else ""
            seconds = time.monotonic() - began
            output.close()
            after = self.snapshot()
            problems = [] if verdict != "ok" else checks.check(name, self.state, summary, shots)
            ok = verdict == "ok" and not problems
            if problems:
                summary += " -- but " + "; ".join(problems)
            elif ok:
                summary += "".join(" (note: %s)" % note for note in checks.notes(self.state))
            self.record(name, seconds, ok, summary, shots, report.difference(before, after), log)
            if not ok:
                program.kill()
                program.wait()
                return False
            if name == DRIVEN[-1]:
                # The program stays with the person watching; its output goes on into the last log.
                threading.Thread(target=self.copy_rest, args=(program.stdout, log), daemon=True).start()
                program.stdin.write("\n")
                program.stdin.flush()
                return True
            number += 1
            log = self.logs / ("%02d-%s.log" % (number, DRIVEN[DRIVEN.index(name) + 1]))
            output = open(log, "w", buffering=1)
            before, shots = after, []
            began = time.monotonic()
            program.stdin.write("\n")
            program.stdin.flush()
        output.close()
        status = program.wait()
        missing = [name for name in DRIVEN if name not in [r.name for r in self.results]]
        self.record(missing[0] if missing else "end", time.monotonic() - began, False,
                    "tamblin journey ended with %d before this step finished" % status, shots, [], log)
        return False

    def ended_well(self):
        """Headless, the program ends after the last step; how it ends counts too (sanitizer reports)."""
        if self.arguments.window:
            return True
        status = self.program.wait()
        if status != 0:
            self.record("end", 0.0, False, "tamblin journey exited with %d after its last step" % status, [], [],
                        self.results[-1].log)
        return status == 0

    @staticmethod
    def copy_rest(stream, log):
        with open(log, "a") as output:
            for line in stream:
                output.write(line)

    def go(self):
        # A mailed scene stays in the outbox rather than opening the desktop's mail program.
        environment = dict(os.environ, TAMBLIN_HOME=str(self.home), TAMBLIN_GALLERY_PASSWORD=GALLERY_PASSWORD,
                           TAMBLIN_MAIL_HAND_OFF="false")
        ports = {option: self.arguments.ports for option, _, _ in services.LISTENERS} \
            if self.arguments.ports is not None else {}
        stand_ins = services.StandIns(self.build / "apps/tamblin-services/tamblin-services", self.services_folder, ports,
                                      self.arguments.processing_seconds, self.arguments.reconstruct)
        try:
            try:
                environment.update(stand_ins.start())
            except services.ServicesDown as down:
                print("journey: the stand-in services did not come up: %s" % down)
                print("journey: their log is %s" % stand_ins.log_path)
                if "cannot listen" in str(down):
                    print("journey: a port is taken; --ports 0 lets them choose free ones")
                return 1
            print("stand-in services: %s" % stand_ins.describe(), flush=True)
            self.state.program = self.build / "apps/tamblin/tamblin"
            self.state.environment = dict(environment, QT_QPA_PLATFORM="offscreen")
            self.state.gallery_port = stand_ins.port("gallery", "http")
            self.state.user = GALLERY_USER
            if self.orbit() and self.drive(environment):
                self.ended_well()
            failed = self.conclude(stand_ins)
            if self.program and self.program.poll() is None:
                if not failed:
                    print("journey: the window stays open on the viewer; close it to end", flush=True)
                status = self.program.wait()
                failed = failed or status != 0
        finally:
            if self.program and self.program.poll() is None:
                self.program.kill()
                self.program.wait()
            stand_ins.stop()
        return 1 if failed else 0

    def conclude(self, stand_ins):
        page = report.write(self.home / "report.html", self.home, self.results)
        failed = [step for step in self.results if step.mark == "FAILED"]
        if failed:
            print("journey: step '%s' failed: %s" % (failed[0].name, failed[0].summary))
            print("journey: its log is %s (all logs: %s, services: %s)" % (failed[0].log, self.logs, stand_ins.log_path))
        print("report: %s" % page, flush=True)
        return bool(failed)


def main():
    # Ended from outside, the journey still stops the services and the program (the finally blocks).
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder, e.g. build/release")
    parser.add_argument("--device", choices=["tablet", "phone"], default="tablet",
                        help="tablet: the tracker takes the photos; phone: stills by the shutter at --taps")
    parser.add_argument("--frames", type=int, default=40, help="frames of the orbit (default 40)")
    parser.add_argument("--size", default="1280x720", help="frame size (a tablet needs at least 1280x720)")
    parser.add_argument("--degrees", type=float, default=90, help="how far the orbit goes around the object (default 90)")
    parser.add_argument("--taps", default=None,
                        help="phone: frames at which the shutter is pressed (default: ten spread over the orbit)")
    parser.add_argument("--ports", type=int, default=None,
                        help="port for every stand-in listener; 0 picks free ones (default: their usual ports)")
    parser.add_argument("--processing-seconds", type=float, default=None, help="how long the stand-in's cube takes")
    parser.add_argument("--reconstruct", choices=["cube", "colmap"], default=None,
                        help="how the stand-in processes the photos: a reconstruction with colmap (the default when "
                             "colmap is installed; about a minute), or a textured cube in a few seconds")
    parser.add_argument("--texture", choices=["cells", "noise"], default=None,
                        help="the orbit's surfaces: soft-edged cells (the room's default), or a texture that never "
                             "repeats (the object's default)")
    parser.add_argument("--scene", choices=["room", "object"], default=None,
                        help="what the orbit goes around: boxes on open ground that colmap reconstructs (the default "
                             "with colmap), or a box in a room (the default with the cube)")
    parser.add_argument("--source", choices=sources.SOURCES, default="synthetic",
                        help="what the capture starts from: the orbit as the camera films it (synthetic), the orbit "
                             "as a video file (video), or as a folder of photos with EXIF (photos)")
    parser.add_argument("--photos", type=int, default=20, help="with --source photos: how many (default 20)")
    parser.add_argument("--window", action="store_true", help="run in the real window and leave it open on the viewer")
    parser.add_argument("--pause", type=float, default=1.5, help="seconds between steps with --window (default 1.5)")
    arguments = parser.parse_args()
    # The main job shows a model of what was photographed wherever it can.
    if arguments.reconstruct is None:
        arguments.reconstruct = "colmap" if shutil.which("colmap") else "cube"
    if arguments.scene is None:
        arguments.scene = "object" if arguments.reconstruct == "colmap" else "room"
    if arguments.taps is None:
        arguments.taps = ",".join(str(f) for f in range(0, arguments.frames, max(1, arguments.frames // 10)))
    home = os.environ.get("TAMBLIN_HOME")
    if not home:
        sys.exit("journey: TAMBLIN_HOME must name the scratch home")
    # The program joins project names to its home: a relative home would be
    # taken relative to it again by the viewer.
    home = os.path.abspath(home)
    return Journey(arguments, home).go()


if __name__ == "__main__":
    sys.exit(main())
