"""What the journey films: the synthetic orbit as the capture sequence it is,
as a video a phone could have recorded (H.264 in MP4, made by ffmpeg), or as
a folder of photos a camera could have taken (JPEGs with EXIF: orientation,
time taken and the 35 mm equivalent focal length)."""
import datetime
import json
import struct
import subprocess
from pathlib import Path

SOURCES = ("synthetic", "video", "photos")


def make_video(sequence, target):
    """The sequence's frames as an H.264 MP4 at the sequence's rate."""
    description = json.loads((Path(sequence) / "sequence.json").read_text())
    rate = description.get("frameRate", 30)
    first = description["frames"][0]["image"]
    pattern = first[: first.rfind("_") + 1] + "%05d" + first[first.rfind("."):]
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-framerate", str(rate), "-i", str(Path(sequence) / pattern),
                    "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", str(target)],
                   check=True)
    return target


def make_photos(sequence, folder, count):
    """`count` frames spread evenly over the orbit, each a JPEG with EXIF as a
    camera writes it; answers the files in the order they were taken."""
    description = json.loads((Path(sequence) / "sequence.json").read_text())
    frames = description["frames"]
    width = description["width"]
    # The frames' focal length in pixels, as a 36 mm wide frame would have it.
    focal35 = round(description["intrinsics"]["focal"] / width * 36)
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    start = datetime.datetime(2026, 12, 13, 10, 0, 0)
    photos = []
    for n in range(count):
        frame = frames[n * (len(frames) - 1) // max(1, count - 1)]
        # Named out of order on purpose: the time taken orders them.
        target = folder / ("IMG_%04d.jpg" % ((n * 7) % count + 1000))
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(Path(sequence) / frame["image"]), "-q:v", "2",
                        str(target)], check=True)
        # A photo every two seconds: EXIF keeps whole seconds.
        taken = start + datetime.timedelta(seconds=2 * n)
        add_exif(target, taken.strftime("%Y:%m:%d %H:%M:%S"), focal35)
        photos.append(target)
    return photos


def _ifd(entries, next_offset, data_offset):
    """A TIFF directory (little-endian) of (tag, type, count, value bytes);
    values longer than four bytes go after it, at data_offset on."""
    table = struct.pack("<H", len(entries))
    data = b""
    for tag, kind, count, value in entries:
        if len(value) <= 4:
            table += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
        else:
            table += struct.pack("<HHII", tag, kind, count, data_offset + len(data))
            data += value
    return table + struct.pack("<I", next_offset), data


def add_exif(path, taken, focal35):
    """Puts an EXIF block (orientation 1, DateTimeOriginal, FocalLengthIn35mmFilm)
    after the JPEG's start marker."""
    short, long_, ascii_ = 3, 4, 2
    ifd0_offset = 8
    ifd0_size = 2 + 2 * 12 + 4
    exif_offset = ifd0_offset + ifd0_size
    ifd0, _ = _ifd([(0x0112, short, 1, struct.pack("<H", 1)), (0x8769, long_, 1, struct.pack("<I", exif_offset))], 0, 0)
    date = taken.encode() + b"\0"
    exif_size = 2 + 2 * 12 + 4
    exif, exif_data = _ifd([(0x9003, ascii_, len(date), date), (0xA405, short, 1, struct.pack("<H", focal35))], 0,
                           exif_offset + exif_size)
    tiff = b"II*\0" + struct.pack("<I", ifd0_offset) + ifd0 + exif + exif_data
    block = b"Exif\0\0" + tiff
    jpeg = Path(path).read_bytes()
    assert jpeg[:2] == b"\xff\xd8", path
    Path(path).write_bytes(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(block) + 2) + block + jpeg[2:])
