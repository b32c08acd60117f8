"""What must be true on disk after each step of the journey, read the way the
next engineer would check it by hand: the registry in the user data, the
project folder, the stand-in services' object store and the screenshots."""
import email
import email.policy
import gzip
import hashlib
import json
import math
import re
import struct
import subprocess
import urllib.request
from pathlib import Path

import pictures

# The device's screen, held either way.
SCREEN = {"tablet": ("1024x768", "768x1024"), "phone": ("320x480", "480x320")}
SAMPLES = 10
# The stand-in gallery's application key (docs/services.md), as the program's setting has it.
GALLERY_KEY = "QWE37K"
# The attitude line of a photo taken without a motion sample.
NO_ATTITUDE = "0.500000,-0.000000,-0.000000,0.000000"


class State:
    def __init__(self, home, device, services_folder, reconstruct=None, source="synthetic"):
        self.home = Path(home)
        self.device = device
        # What the capture started from: synthetic, video or photos.
        self.source = source
        # How the stand-in was asked to process: "colmap" or "cube".
        self.reconstruct = reconstruct
        self.store = Path(services_folder) / "objects"
        self.project = None
        self.photos = 0
        self.distinct_photos = 0
        # (identifier, status) as the running program last reported it.
        self.reported = None
        # Set once the stand-ins run: the program, its environment, the gallery's port.
        self.program = None
        self.environment = None
        self.gallery_port = None
        self.user = None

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
        # Photos and videos carry no attitude: each photo gets the line a
        # capture writes for a missing motion sample.
        if state.source in ("photos", "video"):
            if line != NO_ATTITUDE:
                problems.append("metadata line %r of a photo without motion data is not the no-attitude line %s" % (line, NO_ATTITUDE))
                break
            continue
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
    # Until the result is in, the photos stay: a service that loses the scene gets them again.
    if state.photo_files() or (state.folder() / "metadata").exists():
        problems.append("the project folder still holds its photos or metadata after the result came")
    if (state.folder() / "scene.3dp").is_file():
        problems += _made_as_asked(state, scene_metadata(state.folder() / "scene.3dp").get("mesh", ""))
    return problems


def scene_metadata(package):
    """The METADATA name/value pairs of a scene package (UTF-16, maybe gzipped)."""
    data = package.read_bytes()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    text = data.decode("utf-16-le", errors="replace")
    return dict(re.findall(r'<METADATA name="([^"]*)" value="([^"]*)"', text))


def _made_as_asked(state, note):
    """The package says what made the model; it must be what the stand-in was asked for."""
    if state.reconstruct == "colmap" and "colmap" not in note:
        return ["the package says the model was %r, not a reconstruction with colmap" % note]
    if state.reconstruct == "cube" and "cube" not in note:
        return ["the package says the model was %r, not the stand-in cube" % note]
    return []


def read_msh(path):
    """Faces, the bounding box's extents and the texture paths of a binary mesh."""
    data = path.read_bytes()
    at = 4

    def u32():
        nonlocal at
        (value,) = struct.unpack_from("<I", data, at)
        at += 4
        return value

    textures = []
    for _ in range(u32()):
        name_length = u32()
        at += name_length
        length = u32()
        textures.append(data[at:at + length].rstrip(b"\0").decode(errors="replace"))
        at += length + 17 * 4
    faces = 0
    low, high = [math.inf] * 3, [-math.inf] * 3
    for _ in range(u32()):
        indices = u32()
        faces += indices // 3
        at += 2 * indices
        vertices = u32()
        for i in range(vertices):
            point = struct.unpack_from("<3f", data, at + 12 * i)
            low = [min(a, b) for a, b in zip(low, point)]
            high = [max(a, b) for a, b in zip(high, point)]
        at += 12 * vertices
        texcoords = u32()
        at += 8 * texcoords
        u32()  # the material's index
    return faces, [h - l for l, h in zip(low, high)], textures


def jpeg_bytes_per_pixel(path):
    """Compressed bytes per pixel of a JPEG: a picture of one colour shrinks
    to almost nothing (about 0.01), a photographed surface does not."""
    data = path.read_bytes()
    for marker in (b"\xff\xc0", b"\xff\xc2", b"\xff\xc1"):
        at = data.find(marker)
        if at >= 0:
            height, width = struct.unpack_from(">HH", data, at + 5)
            return len(data) / max(1, width * height)
    return 0.0


def viewer(state, summary):
    meshes = list(state.folder().glob("*.msh"))
    if not meshes:
        return ["the viewer wrote no .msh mesh"]
    problems = []
    if meshes[0].read_bytes()[:4] != b"HSEM":
        problems.append("%s does not begin with HSEM" % meshes[0].name)
    if list(state.folder().glob("*.obj")):
        problems.append("the OBJ text is still there after the viewer wrote its mesh")
    if not problems:
        problems += _resembles_the_scene(state, meshes[0])
    return problems


def _resembles_the_scene(state, mesh):
    """A reconstruction of the object is a solid of many faces, not the
    stand-in's twelve-face cube, a flat sheet or a line, and its texture is
    a picture of the surface, not one colour."""
    faces, extents, textures = read_msh(mesh)
    problems = []
    if state.reconstruct == "colmap":
        if faces < 200:
            problems.append("the model has %d faces, too few for a reconstruction of the object" % faces)
        if max(extents) <= 0 or min(extents) < 0.05 * max(extents):
            problems.append("the model is flat or a line: extents %s" % ", ".join("%.3g" % e for e in extents))
    for texture in textures:
        path = Path(texture) if Path(texture).is_absolute() else state.folder() / texture
        if path.is_file() and jpeg_bytes_per_pixel(path) < 0.03:
            problems.append("the texture %s is nearly one colour" % path.name)
    return problems


def _written(state, summary, suffix, folder, what):
    """The file the step says it wrote, in the home's folder: (path, None), or (None, the problem)."""
    found = re.search(r"wrote (\S+\%s) " % suffix, summary)
    if not found:
        return None, "the step did not say which %s it wrote" % what
    path = Path(found.group(1))
    if path.parent != state.home / folder:
        return None, "the %s went to %s, not %s" % (what, path.parent, folder)
    return path, None


def screenshot(state, summary, shots):
    saved, trouble = _written(state, summary, ".png", "Photos", "image")
    if trouble:
        return [trouble]
    # The drawable is the viewer's space between its bars (at most 60 pixels
    # each), landscape however the device is held.
    width, height = (1024, 768) if state.device == "tablet" else (480, 320)
    trouble = pictures.problem(saved)
    if trouble:
        return [trouble]
    picture = pictures.Picture(saved)
    saved_width, saved_height = picture.width, picture.height
    if not (saved_width <= width and saved_height <= height and width + height - 120 <= saved_width + saved_height):
        return ["%s is %dx%d, not the %dx%d screen less the viewer's bars" % (saved.name, saved_width, saved_height,
                                                                           width, height)]
    # It is the scene the viewer showed: the picture agrees with the viewer's
    # screen at the place between the bars where it fits best.
    viewer = state.home / "journey" / "shots" / "viewer.png"
    difference = pictures.best_offset_difference(saved, viewer) if viewer.is_file() else None
    if difference is not None and difference > 24:
        return ["%s is not the scene the viewer showed (mean difference %.0f of 255)" % (saved.name, difference)]
    return []


def mail(state, summary, shots):
    path, trouble = _written(state, summary, ".eml", "Outbox", "message")
    if trouble:
        return [trouble]
    try:
        message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    except (OSError, ValueError) as error:
        return ["%s cannot be read as a mail: %s" % (path.name, error)]
    problems = []
    if message["Subject"] != "My Korvex project":
        problems.append("the subject is %r" % message["Subject"])
    packages = [part for part in message.iter_attachments() if part.get_filename() == state.project + ".3dp"]
    if len(packages) != 1 or packages[0].get_content_type() != "application/3dp":
        return problems + ["the message does not carry %s.3dp as application/3dp" % state.project]
    package = packages[0].get_content()
    if package != (state.folder() / "scene.3dp").read_bytes():
        problems.append("the attached package is not the project's scene.3dp")
    return problems + reimport(state, package, shots)


def reimport(state, package, shots):
    """The attached package opened by a recipient's program (a home of its own), which must
    import it as a downloaded project and draw its model."""
    recipient = state.home / "journey" / "recipient"
    home = recipient / "home"
    home.mkdir(parents=True, exist_ok=True)
    received = recipient / ("%s.3dp" % state.project)
    received.write_bytes(package)
    log = recipient / "open.log"
    with open(log, "w") as output:
        opened = subprocess.run([str(state.program), "--home", str(home), "open", str(received)], env=state.environment,
                                stdout=subprocess.PIPE, stderr=output, text=True, timeout=300)
        output.write(opened.stdout)
    found = re.search(r"^imported \S+: project (\S+)$", opened.stdout, re.MULTILINE)
    if opened.returncode != 0 or not found:
        return ["the mailed package did not import in a recipient's program (%s)" % log]
    project = found.group(1)
    data = json.loads((home / "defaults.json").read_text())
    names = data.get("projectList", [])
    status = data.get("projectStatusList", [])[names.index(project)] if project in names else None
    if status != "downloaded":
        return ["the recipient's registry has the imported project as %r, not \"downloaded\"" % status]
    picture = state.home / "journey" / "shots" / "recipient.png"
    width, height = SCREEN[state.device][0].split("x")
    with open(log, "a") as output:
        drawn = subprocess.run([str(state.program), "--home", str(home), "render", project, "--out", str(picture),
                                "--size", "%sx%s" % (width, height)], env=state.environment, stdout=output,
                               stderr=subprocess.STDOUT, timeout=300)
    if drawn.returncode != 0:
        return ["the recipient's viewer could not draw the imported project (%s)" % log]
    shots.append(picture)
    return []


def gallery_get(state, path, session=None):
    """The stand-in gallery's JSON answer to a GET, or None."""
    headers = {"X-AFC": GALLERY_KEY}
    if session:
        headers["X-Session"] = session
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (state.gallery_port, path), headers=headers)
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())
    except (OSError, ValueError):
        return None


def gallery_asset(state, asset):
    """The stand-in gallery's record of an asset as a guest sees it, or None."""
    guest = gallery_get(state, "/API/v1/Session") or {}
    found = gallery_get(state, "/API/v1/Asset/%s" % asset, guest.get("SESSION")) if guest.get("SESSION") else None
    return found.get("ASSET") if found else None


def publish(state, summary, shots):
    found = re.search(r"saved it \"(.+)\" in (.+?) as asset (\d+);", summary)
    if not found:
        return ["the step did not say under which name and asset it saved the scene"]
    name, category, asset = found.groups()
    problems = []
    try:
        kept = (state.folder() / "marketplaceassetid").read_text().strip()
    except OSError:
        kept = None
    if kept != asset:
        problems.append("the project folder keeps asset %r, not %s" % (kept, asset))
    if not (state.folder() / "marketplacemetadata").is_file():
        problems.append("the project folder keeps no description (marketplacemetadata)")
    record = gallery_asset(state, asset)
    if record is None:
        return problems + ["the stand-in gallery has no asset %s" % asset]
    if record.get("ASSET_NAME") != name:
        problems.append("the gallery has asset %s as %r, not %r" % (asset, record.get("ASSET_NAME"), name))
    if not record.get("IS_GALLERY_ASSET"):
        problems.append("asset %s is not published in the gallery" % asset)
    if (record.get("ARTIST") or {}).get("ARTIST_NAME") != state.user:
        problems.append("asset %s is not by %s" % (asset, state.user))
    if category.lower() not in record.get("CATEGORY1", "").lower():
        problems.append("asset %s is in %r, not %s" % (asset, record.get("CATEGORY1"), category))
    if "the community tab lists it" not in summary:
        problems.append("the community tab does not list it")
    return problems


BY_STEP = {"start-up": start_up, "capture": capture, "review": review, "sign-in": sign_in, "submit": submit,
           "processing": processing, "download": download, "viewer": viewer}
# Steps whose checks add pictures of their own to the step's.
WITH_PICTURES = {"screenshot": screenshot, "mail": mail, "publish": publish}

# The screenshots that must show the device's screen at its size.
SCREEN_SHOTS = {"browser", "capture", "review", "signed-in", "uploading", "processing", "downloaded", "image-saved",
                "mailed", "gallery-save", "capture-info", "community"}


def check(step, state, summary, shots):
    """Every problem with the state after a step (empty when it did what it should)."""
    if step in WITH_PICTURES:
        problems = WITH_PICTURES[step](state, summary, shots)
    else:
        problems = BY_STEP[step](state, summary) if step in BY_STEP else []
    for shot in shots:
        name = Path(shot).stem
        sizes = SCREEN[state.device] if name in SCREEN_SHOTS else None
        trouble = pictures.problem(shot, sizes)
        if trouble:
            problems.append(trouble)
    return problems
