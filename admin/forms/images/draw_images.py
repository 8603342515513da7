#!/usr/bin/python3
"""Draws the administrator's 16x16 pictures (tree and list rows) as PNG
files beside this script and writes images.qrc. Plain Python: shapes are
rasterised at 4x and averaged down, so edges come out smooth."""
import math
import os
import struct
import zlib

N = 16
S = 4
HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    """Drawn in 16-unit coordinates whatever the size in pixels."""

    def __init__(self, size=N):
        self.size = size
        self.k = size / N
        self.px = [[(0, 0, 0, 0)] * (size * S) for _ in range(size * S)]

    def put(self, x, y, c):
        if 0 <= x < self.size * S and 0 <= y < self.size * S:
            self.px[y][x] = c

    def shape(self, inside, color):
        d = S * self.k
        for y in range(self.size * S):
            for x in range(self.size * S):
                if inside((x + 0.5) / d, (y + 0.5) / d):
                    self.put(x, y, color)

    def rect(self, x0, y0, x1, y1, color):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, color)

    def frame(self, x0, y0, x1, y1, color, w=1.0):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1 and
                   (x < x0 + w or x > x1 - w or y < y0 + w or y > y1 - w), color)

    def circle(self, cx, cy, r, color):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color)

    def ring(self, cx, cy, r, w, color):
        self.shape(lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color)

    def line(self, x0, y0, x1, y1, w, color):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1

        def inside(x, y):
            t = max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / ll))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
        self.shape(inside, color)

    def poly(self, pts, color):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.shape(inside, color)

    def png(self, name):
        N = self.size
        rows = []
        for y in range(N):
            row = bytearray([0])
            for x in range(N):
                acc = [0, 0, 0, 0]
                for sy in range(S):
                    for sx in range(S):
                        r, g, b, a = self.px[y * S + sy][x * S + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3]
                if a:
                    row += bytes([acc[0] // a, acc[1] // a, acc[2] // a, a // (S * S)])
                else:
                    row += bytes(4)
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(os.path.join(HERE, name + ".png"), "wb") as f:
            f.write(data)


def rgb(h, a=255):
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


INK = rgb("303840")
WHITE = rgb("ffffff")
BLUE = rgb("2f6fc0")
LBLUE = rgb("8fb8ea")
GREEN = rgb("2e9a48")
RED = rgb("d03030")
YELLOW = rgb("f2c230")
GREY = rgb("9aa3ad")
LGREY = rgb("dde2e7")
ORANGE = rgb("e8822a")
BROWN = rgb("9a6a3a")
PURPLE = rgb("7a4fb0")
TEAL = rgb("1f9a9a")


def envelope(c, x=1, y=4, w=14, h=9, body=WHITE, edge=INK):
    c.rect(x, y, x + w, y + h, edge)
    c.rect(x + 1, y + 1, x + w - 1, y + h - 1, body)
    c.line(x + 1, y + 1, x + w / 2, y + h / 2 + 1, 1.1, edge)
    c.line(x + w - 1, y + 1, x + w / 2, y + h / 2 + 1, 1.1, edge)


def person(c, cx=8, color=BLUE, scale=1.0, top=2):
    c.circle(cx, top + 2.6 * scale, 2.6 * scale, rgb("f0c8a0"))
    c.ring(cx, top + 2.6 * scale, 2.6 * scale, 0.7, INK)
    c.poly([(cx - 5 * scale, 15), (cx - 4 * scale, top + 6.5 * scale), (cx + 4 * scale, top + 6.5 * scale),
            (cx + 5 * scale, 15)], color)


def group(c, color=BLUE):
    person(c, 5, GREY, 0.8, 2)
    person(c, 11, GREY, 0.8, 2)
    person(c, 8, color, 1.0, 3.5)


def globe(c, x=8, y=8, r=6.5):
    c.circle(x, y, r, BLUE)
    c.poly([(x - 3, y - 4), (x + 1, y - 5), (x + 2, y - 1), (x - 1, y + 1), (x - 4, y - 1)], GREEN)
    c.poly([(x + 1, y + 2), (x + 4, y + 1), (x + 3, y + 5), (x + 1, y + 5)], GREEN)
    c.ring(x, y, r, 0.8, INK)


def folder(c, color=YELLOW):
    c.poly([(1, 4), (6, 4), (7.5, 5.5), (15, 5.5), (15, 14), (1, 14)], INK)
    c.poly([(2, 5), (5.6, 5), (7, 6.5), (14, 6.5), (14, 13), (2, 13)], color)


def gear(c, x=8, y=8, color=GREY):
    for i in range(8):
        a = i * math.pi / 4
        c.line(x, y, x + 6.5 * math.cos(a), y + 6.5 * math.sin(a), 2.6, color)
    c.circle(x, y, 4.7, color)
    c.circle(x, y, 1.8, WHITE)
    c.ring(x, y, 4.7, 0.7, INK)


def stop(c):
    pts = [(8 + 7 * math.cos(math.pi / 8 + i * math.pi / 4), 8 + 7 * math.sin(math.pi / 8 + i * math.pi / 4))
           for i in range(8)]
    c.poly(pts, RED)
    c.rect(4, 7, 12, 9, WHITE)


def warning(c, x=0, scale=1.0):
    c.poly([(x + 8 * scale, 1), (x + 15.5 * scale, 14.5), (x + 0.5 * scale, 14.5)], INK)
    c.poly([(x + 8 * scale, 2.8), (x + 14 * scale, 13.6), (x + 2 * scale, 13.6)], YELLOW)
    c.rect(x + 7.3 * scale, 5.5, x + 8.7 * scale, 10, INK)
    c.rect(x + 7.3 * scale, 11.3, x + 8.7 * scale, 12.6, INK)


def key(c, color=YELLOW):
    c.circle(5, 8, 3.8, color)
    c.ring(5, 8, 3.8, 0.8, INK)
    c.circle(5, 8, 1.2, WHITE)
    c.rect(8, 7.2, 15, 8.8, INK)
    c.rect(12, 8.8, 13.2, 11.5, INK)
    c.rect(14, 8.8, 15, 10.5, INK)


def lock(c):
    c.ring(8, 6, 4, 1.4, GREY)
    c.rect(3, 7, 13, 15, INK)
    c.rect(4, 8, 12, 14, YELLOW)
    c.circle(8, 10.5, 1.3, INK)


def doc(c, color=WHITE, lines=True):
    c.poly([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], INK)
    c.poly([(4, 2), (9.5, 2), (12, 4.5), (12, 14), (4, 14)], color)
    if lines:
        for y in (6, 8, 10, 12):
            c.rect(5.5, y, 10.5, y + 0.6, GREY)


def badge_plus(c):
    c.circle(12, 12, 3.8, GREEN)
    c.rect(10, 11.4, 14, 12.6, WHITE)
    c.rect(11.4, 10, 12.6, 14, WHITE)


def flag(c, stripes, vertical=False):
    c.rect(1, 3, 15, 13, INK)
    n = len(stripes)
    for i, col in enumerate(stripes):
        if vertical:
            c.rect(1.6 + i * 12.8 / n, 3.6, 1.6 + (i + 1) * 12.8 / n, 12.4, col)
        else:
            c.rect(1.6, 3.6 + i * 8.8 / n, 14.4, 3.6 + (i + 1) * 8.8 / n, col)


def letters(c, color, marks):
    for (x0, y0, x1, y1) in marks:
        c.line(x0, y0, x1, y1, 1.6, color)


def server(c, color=LGREY):
    for y in (1, 6, 11):
        c.rect(3, y, 13, y + 4, INK)
        c.rect(4, y + 1, 12, y + 3, color)
        c.circle(10.5, y + 2, 0.8, GREEN)


def phone(c):
    c.poly([(2, 6), (5, 3), (11, 3), (14, 6), (12, 8), (10, 6), (6, 6), (4, 8)], INK)
    c.rect(4, 9, 12, 14, INK)
    c.rect(5, 10, 11, 13, LGREY)


def pager(c):
    c.rect(3, 2, 13, 14, INK)
    c.rect(4, 3, 12, 8, rgb("b8e0b0"))
    c.rect(5, 10, 7, 12, GREY)
    c.rect(9, 10, 11, 12, GREY)


def cable(c):
    c.line(2, 12, 7, 7, 2, INK)
    c.line(9, 9, 14, 4, 2, INK)
    c.rect(5, 5, 11, 11, ORANGE)


IMAGES = {}
# Pictures larger than a list row: the program's icon and the About picture.
SIZES = {"app": 32, "about": 64}


def image(name):
    def deco(f):
        IMAGES[name] = f
        return f
    return deco


@image("tree_root")
def _(c): server(c, LBLUE)
@image("tree_modules")
def _(c): cable(c); c.ring(8, 8, 7, 0.9, GREY)
@image("tree_internet")
def _(c): globe(c)
@image("tree_mailback")
def _(c): envelope(c); c.poly([(10, 1), (15, 4), (10, 7)], GREEN)
@image("tree_errors")
def _(c): stop(c); warning_small(c)
@image("tree_group")
def _(c): group(c)
@image("tree_listserver")
def _(c): doc(c); envelope(c, 5, 8, 10, 7)
@image("tree_group_inactive")
def _(c): group(c, GREY); c.line(2, 14, 14, 2, 1.6, RED)
@image("tree_users")
def _(c): person(c, 8, TEAL)
@image("tree_translator")
def _(c): doc(c, WHITE, False); letters(c, BLUE, [(5, 11, 7, 5), (7, 5, 9, 11), (5.8, 9, 8.2, 9)])
@image("tree_encryption")
def _(c): lock(c)
@image("tree_pagehand")
def _(c): doc(c, LBLUE, True); globe(c, 11, 11, 4)
@image("tree_jobs")
def _(c): gear(c)
@image("tree_features")
def _(c): c.poly([(8, 1), (10, 6), (15, 6), (11, 9.5), (12.5, 15), (8, 11.5), (3.5, 15), (5, 9.5), (1, 6), (6, 6)], YELLOW); c.ring(8, 8, 0.1, 0.1, INK)
@image("tree_pgpkeys")
def _(c): key(c)

# A further user ID of the key in the row above: the same key, paler.
@image("Encryption2_Bmp")
def _(c): key(c, rgb("f4e9b0"))


def warning_small(c):
    c.poly([(12, 7.5), (16, 15.5), (8, 15.5)], INK)
    c.poly([(12, 9), (15, 14.8), (9, 14.8)], YELLOW)
    c.rect(11.5, 10.5, 12.5, 13.5, INK)


ROWS = {
    "Connectors_bmp": "tree_modules", "Features_Bmp": "tree_features", "Trans_bmp": "tree_translator",
    "Encrypt_Bmp": "tree_encryption", "Pagehand_Bmp": "tree_pagehand", "StopWarn_bmp": "tree_errors",
    "Group_bmp": "tree_group", "InactiveGroup_bmp": "tree_group_inactive", "Internet_bmp": "tree_internet",
    "Mailback_bmp": "tree_mailback", "ListServ_bmp": "tree_listserver", "User_bmp": "tree_users",
    "Encryption_Bmp": "tree_pgpkeys", "PagehndJob_Bmp": "tree_jobs",
}


@image("MCI_bmp")
def _(c): envelope(c, 1, 4, 14, 9, rgb("fff2c0")); c.rect(10, 5, 13.5, 8, RED)
@image("ccMail_bmp")
def _(c): envelope(c, 1, 4, 14, 9, rgb("e0ecff")); letters(c, BLUE, [(2, 2, 2, 2)])
@image("MHS_bmp")
def _(c): server(c, rgb("f0e0c0"))
@image("MSMail_bmp")
def _(c): envelope(c, 1, 4, 14, 9, rgb("fff4e0")); c.rect(2, 1, 5, 3.5, ORANGE); c.rect(5.5, 1, 8.5, 3.5, GREEN)
@image("NGW_bmp")
def _(c): c.circle(8, 8, 7, RED); letters(c, WHITE, [(11, 5, 6, 5), (6, 5, 6, 11), (6, 11, 11, 11), (11, 11, 11, 8), (11, 8, 8.5, 8)])
@image("Exchange_bmp")
def _(c): c.line(2, 5, 14, 5, 2, BLUE); c.poly([(11, 2), (15, 5), (11, 8)], BLUE); c.line(14, 11, 2, 11, 2, ORANGE); c.poly([(5, 8), (1, 11), (5, 14)], ORANGE)
@image("notes_bmp")
def _(c): doc(c, rgb("fff7b0"), True); c.rect(3, 1, 13, 3, YELLOW)
@image("Paging_bmp")
def _(c): pager(c)
@image("NewIntChannel_Bmp")
def _(c): globe(c, 7, 7, 6); badge_plus(c)
@image("MsgCnv_Bmp")
def _(c): doc(c); c.line(6, 9, 10, 9, 1.3, ORANGE); c.poly([(9, 7), (12, 9), (9, 11)], ORANGE)
@image("UUCPg_bmp")
def _(c): phone(c); globe(c, 12, 4, 3.5)
@image("UUCPt_bmp")
def _(c): server(c, LGREY); globe(c, 12, 12, 3.8)
@image("SMTP_bmp")
def _(c): envelope(c, 1, 5, 11, 8); globe(c, 12, 5, 3.8)
@image("QORN_bmp")
def _(c): server(c, rgb("d8f0d8")); c.line(13, 3, 15, 3, 1, INK)
@image("Virus_Bmp")
def _(c): c.poly([(8, 1), (14, 3), (13.5, 9), (8, 15), (2.5, 9), (2, 3)], GREEN); c.line(5, 8, 7.5, 10.5, 1.8, WHITE); c.line(7.5, 10.5, 11.5, 5, 1.8, WHITE)
@image("Sitedesk_Bmp")
def _(c): c.rect(1, 2, 15, 12, INK); c.rect(2, 4, 14, 11, WHITE); c.rect(2, 2.6, 14, 3.6, BLUE); c.rect(6, 12, 10, 14, INK); c.rect(4, 14, 12, 15, INK); globe(c, 8, 7.5, 2.8)
@image("English_Bmp")
def _(c):
    flag(c, [BLUE]); c.line(1.6, 3.6, 14.4, 12.4, 1.6, WHITE); c.line(14.4, 3.6, 1.6, 12.4, 1.6, WHITE)
    c.rect(6.5, 3.6, 9.5, 12.4, WHITE); c.rect(1.6, 6.6, 14.4, 9.4, WHITE); c.rect(7.2, 3.6, 8.8, 12.4, RED); c.rect(1.6, 7.2, 14.4, 8.8, RED)
@image("German_Bmp")
def _(c): flag(c, [rgb("101010"), RED, YELLOW])
@image("French_Bmp")
def _(c): flag(c, [BLUE, WHITE, RED], True)
@image("Spanish_Bmp")
def _(c): flag(c, [RED, YELLOW, YELLOW, RED])
@image("Portuguese_Bmp")
def _(c): flag(c, [GREEN, RED, RED], True); c.circle(6, 8, 2, YELLOW)
@image("Italian_Bmp")
def _(c): flag(c, [GREEN, WHITE, RED], True)
@image("Corp_Bmp")
def _(c): c.rect(2, 3, 11, 15, INK); c.rect(3, 4, 10, 14, LGREY); [c.rect(4 + 3 * i, 5 + 3 * j, 5 + 3 * i, 6 + 3 * j, BLUE) for i in range(2) for j in range(3)]; key(c, ORANGE) if False else c.circle(12, 11, 3, YELLOW); c.ring(12, 11, 3, 0.7, INK)
@image("PagehndPref_Bmp")
def _(c): doc(c, LBLUE); gear(c, 11, 11, GREY)
@image("MailbackNew_bmp")
def _(c): envelope(c, 1, 3, 12, 8); badge_plus(c)
@image("ListServNew_bmp")
def _(c): doc(c); badge_plus(c)
@image("InActive_bmp")
def _(c): person(c, 8, GREY); c.line(3, 14, 13, 3, 1.6, RED)
@image("Stop_bmp")
def _(c): stop(c)
@image("Warning_bmp")
def _(c): warning(c)
@image("app")
def _(c):
    c.rect(0.5, 0.5, 15.5, 15.5, BLUE); c.rect(1.5, 1.5, 14.5, 14.5, LBLUE)
    envelope(c, 2, 4, 12, 8); globe(c, 11.5, 11.5, 3.6)
@image("about")
def _(c): envelope(c, 1, 3, 14, 10, WHITE); globe(c, 11.5, 11.5, 4)
@image("launch")
def _(c): c.poly([(3, 2), (14, 8), (3, 14)], GREEN); c.poly([(4.5, 4.5), (11.5, 8), (4.5, 11.5)], rgb("7fd890"))
@image("find")
def _(c): c.ring(6.5, 6.5, 5, 1.5, INK); c.circle(6.5, 6.5, 3.5, LBLUE); c.line(10, 10, 14.5, 14.5, 2.4, INK)
@image("properties")
def _(c): doc(c); c.rect(5, 5, 7, 7, BLUE); c.rect(5, 9, 7, 11, BLUE)
@image("open")
def _(c): folder(c); c.poly([(4, 8), (16, 8), (13.5, 14), (1.5, 14)], rgb("f8dc70"))
@image("save")
def _(c): c.rect(1.5, 1.5, 14.5, 14.5, BLUE); c.rect(4, 2.5, 12, 7, WHITE); c.rect(9.5, 3.2, 11, 6.2, INK); c.rect(4, 10, 12, 14.5, LGREY)
@image("help")
def _(c): c.circle(8, 8, 7, BLUE); letters(c, WHITE, [(5.5, 5.5, 8, 3.8), (8, 3.8, 10.5, 5.5), (10.5, 5.5, 8, 8.5), (8, 8.5, 8, 10)]); c.circle(8, 12.5, 1.1, WHITE)
@image("print")
def _(c):
    c.rect(4, 1.5, 12, 6, WHITE); c.frame(4, 1.5, 12, 6, INK, 0.8)
    c.rect(1, 6, 15, 12, GREY); c.frame(1, 6, 15, 12, INK, 0.8); c.rect(12, 7.5, 13.5, 8.5, GREEN)
    c.rect(4, 10, 12, 15, WHITE); c.frame(4, 10, 12, 15, INK, 0.8); c.line(5.5, 12.5, 10.5, 12.5, 0.8, GREY)
@image("stop_sync")
def _(c):
    c.line(2, 5, 12, 5, 2, BLUE); c.poly([(10, 2), (14, 5), (10, 8)], BLUE)
    c.circle(10.5, 10.5, 5, RED); c.rect(8, 8, 13, 13, WHITE)
@image("refresh_users")
def _(c):
    person(c, 6, BLUE, 0.9, 2)
    c.ring(11, 11, 4, 1.4, GREEN); c.rect(11, 6, 16, 11, rgb("ffffff", 0)); c.poly([(12.5, 5), (16, 7.5), (12.5, 10)], GREEN)


def main():
    for name, draw in IMAGES.items():
        c = Canvas(SIZES.get(name, N))
        draw(c)
        c.png(name)
    names = sorted(IMAGES)
    with open(os.path.join(HERE, "images.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/steer32">\n')
        for n in names:
            f.write('  <file>%s.png</file>\n' % n)
        f.write('</qresource>\n</RCC>\n')
    pass


if __name__ == "__main__":
    main()
