#!/usr/bin/env python3
"""Draws uucp.png, the UUCP program's icon: a letter going out along a line
between two hosts. Pure standard library, so the PNG can be made again on any
machine: python3 make_icon.py [size] > uucp.png"""
import struct
import sys
import zlib

SIZE = int(sys.argv[1]) if len(sys.argv) > 1 else 64
SS = 4  # samples per pixel side


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def near_segment(x, y, ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= w * w


def colour(u, v):
    """u, v in 0..1: RGBA of the picture at that point (None = clear)."""
    # tile
    if not inside_round_rect(u, v, 0.03, 0.03, 0.97, 0.97, 0.16):
        return None
    if not inside_round_rect(u, v, 0.06, 0.06, 0.94, 0.94, 0.13):
        return (16, 52, 96, 255)          # rim
    c = (36, 98, 160, 255)                # tile
    # the line between the hosts
    if near_segment(u, v, 0.18, 0.80, 0.82, 0.80, 0.025):
        c = (250, 196, 60, 255)
    for hx in (0.18, 0.82):               # the two hosts
        if (u - hx) ** 2 + (v - 0.80) ** 2 <= 0.075 ** 2:
            c = (16, 52, 96, 255)
        if (u - hx) ** 2 + (v - 0.80) ** 2 <= 0.05 ** 2:
            c = (250, 196, 60, 255)
    # the letter
    x0, y0, x1, y1 = 0.20, 0.20, 0.80, 0.62
    if x0 - 0.03 <= u <= x1 + 0.03 and y0 - 0.03 <= v <= y1 + 0.03:
        c = (16, 52, 96, 255)
    if x0 <= u <= x1 and y0 <= v <= y1:
        c = (250, 250, 245, 255)
        if near_segment(u, v, x0, y0, 0.5, 0.45, 0.022) or near_segment(u, v, x1, y0, 0.5, 0.45, 0.022):
            c = (16, 52, 96, 255)
    return c


def pixel(px, py):
    acc = [0, 0, 0, 0]
    for sy in range(SS):
        for sx in range(SS):
            c = colour((px + (sx + 0.5) / SS) / SIZE, (py + (sy + 0.5) / SS) / SIZE)
            if c is None:
                continue
            for i in range(3):
                acc[i] += c[i] * c[3]
            acc[3] += c[3]
    n = SS * SS
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return (acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], acc[3] // n)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\0" + bytes(v for x in range(SIZE) for v in pixel(x, y)) for y in range(SIZE))
png = (b"\x89PNG\r\n\x1a\n"
       + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9))
       + chunk(b"IEND", b""))
sys.stdout.buffer.write(png)
