#!/usr/bin/env python3
"""Draws the skin's images (standard library only) at 100 % and 200 % ("@2x").

Every image is a list of shapes in logical pixels; each pixel is sampled 4 x 4 times, so
edges are smooth at both scales. Run from anywhere: it writes next to this folder's parent.

    python3 skin/tools/make_images.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUB = 4


def rgba(hex_colour, alpha=255):
    v = int(hex_colour.lstrip('#'), 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, alpha)


# Shapes: functions (x, y) -> bool, in logical pixels.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    inner = r - width
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(x1, y1, x2, y2, width):
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        px, py = x1 + t * dx, y1 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
    return inside


def rounded_rect(left, top, right, bottom, radius):
    def inside(x, y):
        if x < left or x > right or y < top or y > bottom:
            return False
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def rounded_frame(left, top, right, bottom, radius, width):
    outer = rounded_rect(left, top, right, bottom, radius)
    inner = rounded_rect(left + width, top + width, right - width, bottom - width, max(0.0, radius - width))
    return lambda x, y: outer(x, y) and not inner(x, y)


def render(width, height, layers, scale):
    w, h = width * scale, height * scale
    rows = []
    for py in range(h):
        row = bytearray()
        for px in range(w):
            r = g = b = a = 0.0  # premultiplied
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) / scale
                    y = (py + (sy + 0.5) / SUB) / scale
                    cr = cg = cb = ca = 0.0
                    for shape, colour in layers:
                        if shape(x, y):
                            alpha = colour[3] / 255.0
                            cr = colour[0] * alpha + cr * (1 - alpha)
                            cg = colour[1] * alpha + cg * (1 - alpha)
                            cb = colour[2] * alpha + cb * (1 - alpha)
                            ca = alpha + ca * (1 - alpha)
                    r += cr
                    g += cg
                    b += cb
                    a += ca
            n = SUB * SUB
            a /= n
            if a > 0:
                row += bytes((round(r / n / a), round(g / n / a), round(b / n / a), round(a * 255)))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return w, h, rows


def write_png(path, w, h, rows):
    raw = b''.join(b'\x00' + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(png)


BLUE = '#2f7bf5'
RED = '#fe4e55'
GREY = '#8a909a'
BORDER = '#c3c8d0'


def cross(size, colour, width=1.6):
    m = size * 0.16
    return [(segment(m, m, size - m, size - m, width), rgba(colour)),
            (segment(size - m, m, m, size - m, width), rgba(colour))]


def info_icon(size, colour):
    c = size / 2.0
    return [(circle(c, c, c - 0.5), rgba(colour)),
            (circle(c, size * 0.29, size * 0.075), rgba('#ffffff')),
            (segment(c, size * 0.45, c, size * 0.74, size * 0.12), rgba('#ffffff'))]


def radio(selected):
    if selected:
        return [(ring(8, 8, 7.5, 1.2), rgba(BLUE)), (circle(8, 8, 3.8), rgba(BLUE))]
    return [(circle(8, 8, 7.5), rgba('#ffffff')), (ring(8, 8, 7.5, 1.2), rgba(BORDER))]


def checkbox(selected):
    if selected:
        return [(rounded_rect(0.5, 0.5, 13.5, 13.5, 2.5), rgba(BLUE)),
                (segment(3.4, 7.2, 6.0, 9.8, 1.7), rgba('#ffffff')),
                (segment(6.0, 9.8, 10.8, 4.4, 1.7), rgba('#ffffff'))]
    return [(rounded_rect(0.5, 0.5, 13.5, 13.5, 2.5), rgba('#ffffff')),
            (rounded_frame(0.5, 0.5, 13.5, 13.5, 2.5, 1.1), rgba(BORDER))]


def folder(colour):
    return [(rounded_rect(2, 4, 9, 8, 1.2), rgba(colour)),
            (rounded_rect(2, 6, 18, 17, 1.6), rgba(colour)),
            (rounded_rect(3.3, 8.2, 16.7, 15.7, 0.8), rgba('#ffffff', 90))]


IMAGES = {
    'base/close.png': (12, 12, cross(12, GREY)),
    'base/close_hot.png': (12, 12, cross(12, '#333333')),
    'base/close_white.png': (12, 12, cross(12, '#ffffff')),
    'base/info.png': (36, 36, info_icon(36, BLUE)),
    'TipWnd/info.png': (36, 36, info_icon(36, RED)),
    'TipWnd/check.png': (14, 14, checkbox(False)),
    'TipWnd/check_sel.png': (14, 14, checkbox(True)),
    'SetAttrWnd/radio.png': (16, 16, radio(False)),
    'SetAttrWnd/radio_sel.png': (16, 16, radio(True)),
    'SetAttrWnd/folder.png': (20, 20, folder(BLUE)),
    'SetAttrWnd/folder_hot.png': (20, 20, folder('#1f62d0')),
}


def main():
    for name, (width, height, layers) in sorted(IMAGES.items()):
        for scale, suffix in ((1, ''), (2, '@2x')):
            stem, ext = os.path.splitext(name)
            path = os.path.join(ROOT, stem + suffix + ext)
            write_png(path, *render(width, height, layers, scale))
            print(path)


if __name__ == '__main__':
    main()
