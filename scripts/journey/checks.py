"""What must be true on disk after each step of the journey, read the way the
next engineer would check it by hand: the registry in the user data, the
project folder, the stand-in services' object store and the screenshots."""
import hashlib
import json
import math
import re
from pathlib import Path

import pictures

# The device's screen, held either way.
SCREEN = {"tablet": ("1024x768", "768x1024"), "phone": ("320x480", "480x320")}
SAMPLES = 10


class State:
    def __init__(self, home, device, services_folder):
        self.home = Path(home)
        self.device = device
        self.store = Path(services_folder) / "objects"
        self.project = None
        self.photos = 0
        self.distinct_photos = 0
        # (identifier, status) as the running program last reported it.
        self.reported = None

    def registry(self):
        try:
            return json.loads((self.home / "defaults.json").read_text())
        except (OSError, ValueError):
            return {}

    def entry(self):
        """(identifier, status) of the journey's project in the program's registry, or None."""
        return self.reported

    def saved_entry(self):
        """The same as saved in the user data file, or None."""
        data = self.registry()
        names = data.get("projectList", [])
        if self.project not in names:
            return None
        index = names.index(self.project)
        ids, statuses = data.get("projectIDList", []), data.get("projectStatusList", [])
        return (ids[index] if index < len(ids) else None, statuses[index] if index < len(statuses) else None)

    def folder(self):
        return self.home / "Documents" / self.project

    def photo_files(self):
        return sorted(self.folder().glob("image_*.jpg"))

    def stored(self, prefix):
        return [p for p in self.store.glob("*/%s/**/*" % prefix) if p.is_file() and not p.name.endswith(".storage-class")]


def _status_is(state, wanted, problems):
    entry = state.entry()
    if entry is None:
        problems.append("the registry does not list %s" % state.project)
    elif entry[1] != wanted:
        problems.append("the registry has %s as \"%s\", not \"%s\"" % (state.project, entry[1], wanted))
    return entry


def notes(state):
    """What is odd but not wrong: the saved registry lagging behind the program's."""
    saved = state.saved_entry() if state.project else None
    if state.reported and saved != state.reported:
        return ["the saved user data still has %s" % (" ".join(saved) if saved else "no entry")]
    return []


def start_up(state, summary):
    problems = []
    data = state.registry()
    if data.get("TambliniPAD") != "TambliniPAD":
        problems.append("the user data (defaults.json) was not saved with its marker")
    if not (state.home / "Documents" / "Inbox").is_dir():
        problems.append("Documents/Inbox was not made")
    samples = data.get("projectSampleList", [])
    if len(samples) != SAMPLES:
        problems.append("%d samples in the registry, not %d" % (len(samples), SAMPLES))
    for name in samples:
        folder = state.home / "Documents" / name
        if not folder.is_dir() or not any(folder.iterdir()):
            problems.append("the sample %s has no files" % name)
    return problems


def capture(state, summary):
    found = re.search(r"^(\d+) photos .*? into ([^;\s]+)", summary)
    if not found:
        return ["the capture did not say how many photos it took into which project"]
    state.photos, state.project = int(found.group(1)), found.group(2)
    photos = state.photo_files()
    problems = []
    if len(photos) != state.photos:
        problems.append("%d photos reported, %d image_ files in the project folder" % (state.photos, len(photos)))
    contents = set()
    for photo in photos:
        content = photo.read_bytes()
        contents.add(hashlib.sha1(content).digest())
        if not content.startswith(b"\xff\xd8"):
            problems.append("%s is not a JPEG" % photo.name)
    # The store keeps photos by their content: equal photos are one object.
    state.distinct_photos = len(contents)
    return problems


def review(state, summary):
    problems = []
    entry = _status_is(state, "to_create", problems)
    if entry and entry[0] not in ("-1", ""):
        problems.append("a new capture has identifier %s, not -1" % entry[0])
    if state.project not in state.registry().get("projectUserList", []):
        problems.append("the capture is not among the user's projects")
    if not (state.folder() / "icon.jpg").is_file():
        problems.append("no icon.jpg in the project folder")
    try:
        lines = (state.folder() / "metadata").read_text().split()
    except OSError:
        return problems + ["no metadata file in the project folder"]
    if len(lines) != state.photos:
        problems.append("metadata has %d attitudes for %d photos" % (len(lines), state.photos))
    for line in lines:
        try:
            quaternion = [float(value) for value in line.split(",")]
        except ValueError:
            quaternion = []
        if len(quaternion) != 4 or abs(math.sqrt(sum(v * v for v in quaternion)) - 1) > 1e-3:
            problems.append("metadata line %r is not a unit quaternion x,y,z,w" % line)
            break
    return problems


def sign_in(state, summary):
    return [] if state.registry().get("sessionID") else ["no gallery session was kept in the user data"]


def submit(state, summary):
    problems = []
    entry = _status_is(state, "processing", problems)
    if entry and not entry[0].startswith("PS"):
        problems.append("the photo-scene identifier is %r" % entry[0])
    images = state.stored("IMAGES")
    if len(images) != state.distinct_photos:
        problems.append("the object store holds %d photos, %d different ones were taken" %
                        (len(images), state.distinct_photos))
    for image in images:
        kind = Path(str(image) + ".storage-class")
        if not kind.is_file() or kind.read_text().strip() != "REDUCED_REDUNDANCY":
            problems.append("%s was not stored as REDUCED_REDUNDANCY" % image.name)
            break
    if state.photo_files() or (state.folder() / "metadata").exists():
        problems.append("the project folder still holds its photos or metadata after processing was accepted")
    return problems


def processing(state, summary):
    problems = []
    _status_is(state, "to_download", problems)
    return problems


def download(state, summary):
    problems = []
    entry = _status_is(state, "downloaded", problems)
    if not (state.folder() / "scene.3dp").is_file():
        problems.append("no scene.3dp in the project folder")
    if entry and not state.stored("RESULTS/%s" % entry[0]):
        problems.append("the stand-in never stored a result for %s" % entry[0])
    if not list(state.folder().glob("*.obj")) and not list(state.folder().glob("*.msh")):
        problems.append("no mesh was unpacked into the project folder")
    return problems


def viewer(state, summary):
    meshes = list(state.folder().glob("*.msh"))
    if not meshes:
        return ["the viewer wrote no .msh mesh"]
    problems = []
    if meshes[0].read_bytes()[:4] != b"HSEM":
        problems.append("%s does not begin with HSEM" % meshes[0].name)
    if "engine drew it alone" not in summary and list(state.folder().glob("*.obj")):
        problems.append("the OBJ text is still there after the viewer wrote its mesh")
    return problems


BY_STEP = {"start-up": start_up, "capture": capture, "review": review, "sign-in": sign_in, "submit": submit,
           "processing": processing, "download": download, "viewer": viewer}

# The screenshots that must show the device's screen at its size.
SCREEN_SHOTS = {"browser", "capture", "review", "signed-in", "uploading", "processing", "downloaded"}


def check(step, state, summary, shots):
    """Every problem with the state after a step (empty when it did what it should)."""
    problems = BY_STEP[step](state, summary) if step in BY_STEP else []
    for shot in shots:
        name = Path(shot).stem
        sizes = SCREEN[state.device] if name in SCREEN_SHOTS else None
        trouble = pictures.problem(shot, sizes)
        if trouble:
            problems.append(trouble)
    return problems
