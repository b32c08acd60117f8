"""A picture of an X display's screen, taken through libX11 and written as PNG
with the standard library alone (the click-through looks at what it clicks)."""
import ctypes
import ctypes.util

import pictures

ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _library():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def grab(display, path, box):
    """Writes the part (x, y, width, height) of the display's screen as an RGB PNG."""
    x11 = _library()
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise OSError("cannot open the X display %s" % display)
    try:
        x, y, width, height = box
        image = x11.XGetImage(connection, x11.XDefaultRootWindow(connection), x, y, width, height, ALL_PLANES,
                              Z_PIXMAP)
        if not image:
            raise OSError("the X server gave no picture of %s" % (box,))
        picture = image.contents
        if picture.bits_per_pixel != 32:
            raise OSError("%d bits per pixel are not read here" % picture.bits_per_pixel)
        stride = picture.bytes_per_line
        raw = ctypes.string_at(picture.data, stride * height)
        x11.XFree(picture.data)
        x11.XFree(image)
    finally:
        x11.XCloseDisplay(connection)
    rows = []
    for row in range(height):
        line = raw[row * stride:row * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX in memory
        rows.append(rgb)
    pictures.write_png(path, width, height, rows)
