"""What a screenshot shows, read from its PNG with the standard library alone:
its size and whether it is a picture at all rather than one flat colour."""
import struct
import zlib
from collections import Counter
from pathlib import Path

SIGNATURE = b"\x89PNG\r\n\x1a\n"
BYTES_PER_PIXEL = {0: 1, 2: 3, 4: 2, 6: 4}  # grey, RGB, grey+alpha, RGBA at 8 bits


class Unreadable(Exception):
    pass


def _chunks(data):
    position = len(SIGNATURE)
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        yield kind, data[position + 8:position + 8 + length]
        position += 12 + length


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    if len(raw) < height * (stride + 1):
        raise Unreadable("its image data is cut short")
    previous = bytearray(stride)
    rows = []
    position = 0
    for _ in range(height):
        kind = raw[position]
        row = bytearray(raw[position + 1:position + 1 + stride])
        position += stride + 1
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 255
        elif kind == 2:
            row = bytearray((a + b) & 255 for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                row[i] = (row[i] + ((row[i - bpp] if i >= bpp else 0) + previous[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = previous[i]
                c = previous[i - bpp] if i >= bpp else 0
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
        elif kind != 0:
            raise Unreadable("row filter %d is not one of PNG's" % kind)
        rows.append(row)
        previous = row
    return rows


class Picture:
    def __init__(self, path, keep_rows=False):
        data = Path(path).read_bytes()
        if not data.startswith(SIGNATURE):
            raise Unreadable("it is not a PNG file")
        header, parts = None, []
        for kind, body in _chunks(data):
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                parts.append(body)
        if header is None or not parts:
            raise Unreadable("it has no image header or no image data")
        self.width, self.height, depth, colour, _, _, interlace = header
        if depth != 8 or colour not in BYTES_PER_PIXEL or interlace:
            raise Unreadable("it is not a plain 8-bit picture (depth %d, colour type %d)" % (depth, colour))
        try:
            raw = zlib.decompress(b"".join(parts))
        except zlib.error as error:
            raise Unreadable("its image data does not inflate: %s" % error)
        bpp = self.bpp = BYTES_PER_PIXEL[colour]
        counts = Counter()
        rows = _unfilter(raw, self.width, self.height, bpp)
        self.rows = rows if keep_rows else None
        for row in rows:
            counts.update(bytes(row[i:i + bpp]) for i in range(0, len(row), bpp))
        pixels = self.width * self.height
        self.colours = len(counts)
        self.flat_share = counts.most_common(1)[0][1] / pixels if pixels else 1.0

    def size(self):
        return "%dx%d" % (self.width, self.height)

    def pixel(self, x, y):
        """(red, green, blue) at x, y; needs keep_rows."""
        start = x * self.bpp
        values = self.rows[y][start:start + self.bpp]
        return tuple(values[:3]) if self.bpp >= 3 else (values[0],) * 3


def best_offset_difference(part, whole, step=8):
    """The mean channel difference of a picture against the rows of a wider
    or taller one it was cut from, at the vertical offset where they agree
    best; None when it is not as wide or is taller."""
    first, second = Picture(part, keep_rows=True), Picture(whole, keep_rows=True)
    if first.width != second.width or first.height > second.height:
        return None
    best = None
    for offset in range(0, second.height - first.height + 1, 2):
        total = count = 0
        for y in range(0, first.height, step):
            for x in range(0, first.width, step):
                total += sum(abs(a - b) for a, b in zip(first.pixel(x, y), second.pixel(x, y + offset)))
                count += 3
        if count and (best is None or total / count < best):
            best = total / count
    return best


def write_png(path, width, height, rgb_rows):
    """Writes rows of 8-bit RGB pixels as a PNG."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    data = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    with open(path, "wb") as out:
        out.write(SIGNATURE)
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(data, 9)))
        out.write(chunk(b"IEND", b""))


def halve(source, target):
    """Writes the picture at half its width and height (each pixel the mean of four), as RGB."""
    picture = Picture(source, keep_rows=True)
    bpp, width, height = picture.bpp, picture.width // 2, picture.height // 2
    rows = []
    for y in range(height):
        upper, lower = picture.rows[2 * y], picture.rows[2 * y + 1]
        row = bytearray(width * 3)
        for x in range(width):
            left, right = 2 * x * bpp, (2 * x + 1) * bpp
            for channel in range(3):
                c = channel if bpp >= 3 else 0
                row[3 * x + channel] = (upper[left + c] + upper[right + c] + lower[left + c] + lower[right + c] + 2) // 4
        rows.append(row)
    write_png(target, width, height, rows)


def problem(path, sizes=None, least_colours=16, most_flat=0.97):
    """Why the picture is not a screen a person could look at, or None when it is."""
    path = Path(path)
    if not path.is_file() or path.stat().st_size == 0:
        return "no picture was written (%s)" % path.name
    try:
        picture = Picture(path)
    except Unreadable as error:
        return "%s cannot be read: %s" % (path.name, error)
    if sizes and picture.size() not in sizes:
        return "%s is %s, not %s" % (path.name, picture.size(), " or ".join(sizes))
    if picture.colours < least_colours or picture.flat_share > most_flat:
        return "%s is blank: %d colours, %.0f%% of it one colour" % (path.name, picture.colours,
                                                                     100 * picture.flat_share)
    return None
