#!/usr/bin/python3
"""Make the program's asset files: the alarm sound, the icon and the About picture.

Run from anywhere with Debian's Python:

    /usr/bin/python3 assets/make_assets.py            # write the assets and check them
    /usr/bin/python3 assets/make_assets.py --preview  # also write enlarged previews to the temp dir

Debian packages needed:
    python3        (the standard library is all the writing needs)
    python3-numpy  (optional: only for the spectrum check of the alarm sound;
                    without it that one check is skipped with a notice)

Everything is drawn and synthesised here from plain arithmetic: no fonts, no
image library, no sample files. The output is the same bytes on every run, so
the files can be committed and remade at will.

Files written next to this script:
    Beep1.wav       the alarm sound, played once a second while the alarm rings
    mezamerun.ico   the program icon, 32 x 32 in 16 colours
    mezamerun.png   the same picture as a PNG, for the window icon on Linux
    mezamerun-N.png the same picture drawn at N x N for the desktop's icon
                    theme, N = 16, 22, 24, 48, 64, 128, 256 (theme_icons.py)
    pompo.bmp       the About window's button picture, 90 x 90, 24 bits
    pompo@2x.png    the same picture drawn at 180 x 180, for screens of double density
"""

import math
import os
import struct
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True      # leave no __pycache__ beside the assets
import theme_icons  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------------------
# The alarm sound
# ---------------------------------------------------------------------------

SAMPLE_RATE = 44100
TONE_HZ = 2000
PULSES = 4
PULSE_SAMPLES = 3528      # 80 ms: exactly 160 periods of 2000 Hz at 44.1 kHz
GAP_SAMPLES = 2646        # 60 ms of silence between pulses
FADE_SAMPLES = 221        # ~5 ms raised-cosine fade in and out, so no clicks
TAIL_SAMPLES = 11025      # 250 ms of digital silence at the end: the player
                          # drops the tail of a sample, so nothing audible may sit there
PEAK = round(32767 * 10 ** (-1 / 20))   # -1 dBFS, leaves headroom and never clips

# A little 2nd and 3rd harmonic gives the beep the bite of a piezo buzzer
# while the fundamental stays far the strongest.
HARMONICS = ((1, 1.0), (2, 0.12), (3, 0.08))


def beep_samples():
    def tone(n):
        t = n / SAMPLE_RATE
        return sum(a * math.sin(2 * math.pi * TONE_HZ * k * t) for k, a in HARMONICS)

    def envelope(i):
        # i counts samples from the pulse's start
        if i < FADE_SAMPLES:
            return 0.5 - 0.5 * math.cos(math.pi * i / FADE_SAMPLES)
        left = PULSE_SAMPLES - 1 - i
        if left < FADE_SAMPLES:
            return 0.5 - 0.5 * math.cos(math.pi * left / FADE_SAMPLES)
        return 1.0

    raw = []
    for p in range(PULSES):
        if p:
            raw.extend([0.0] * GAP_SAMPLES)
        # Each pulse starts at phase zero so all four sound the same.
        raw.extend(tone(i) * envelope(i) for i in range(PULSE_SAMPLES))
    raw.extend([0.0] * TAIL_SAMPLES)

    top = max(abs(v) for v in raw)
    return [int(round(v / top * PEAK)) for v in raw]


def wav_bytes(samples):
    data = struct.pack("<%dh" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 1, 1, SAMPLE_RATE, SAMPLE_RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ---------------------------------------------------------------------------
# The icon
# ---------------------------------------------------------------------------

ICON_SIZE = 32
# The icon theme's other sizes; 32 px is mezamerun.png itself.
THEME_SIZES = (16, 22, 24, 48, 64, 128, 256)

# The 16-colour palette: (red, green, blue). Index 0 is black so that a
# transparent pixel (AND bit set) leaves the screen untouched.
PALETTE = [
    (0, 0, 0),          # 0  transparent / black
    (12, 18, 52),       # 1  night sky, top
    (20, 32, 80),       # 2  night sky
    (34, 50, 112),      # 3  sky before dawn
    (70, 60, 130),      # 4  dawn violet
    (150, 80, 120),     # 5  dawn rose
    (255, 214, 40),     # 6  moon
    (255, 246, 170),    # 7  moon's lit edge
    (255, 255, 255),    # 8  the characters
    (4, 6, 24),         # 9  the characters' shadow, the frame
    (255, 150, 20),     # 10 sun
    (230, 60, 30),      # 11 sun's rim
    (255, 200, 60),     # 12 sun's rays
    (190, 210, 255),    # 13 stars
    (96, 120, 200),     # 14 frame highlight
    (128, 128, 128),    # 15 spare
]
WHITE, SHADOW, MOON, MOON_LIT, SUN, SUN_RIM, RAY, STAR, FRAME_LIGHT = 8, 9, 6, 7, 10, 11, 12, 13, 14
TRANSPARENT = None

# The two characters 起床 ("getting up"), drawn by hand on a 14 x 14 grid so
# every stroke lands on whole pixels and stays legible at 32 px.
KI = [
    "...#..........",
    ".#####.######.",
    "...#........#.",
    "#######.....#.",
    "...#...######.",
    "...#...#......",
    ".#.##..#......",
    ".#.#...#....#.",
    ".#.#...#....#.",
    ".####..######.",
    ".#.#..........",
    ".#..#.........",
    "#....#########",
    "..............",
]
SHOU = [
    ".......#......",
    ".#############",
    ".#............",
    ".#.....#......",
    ".#.#########..",
    ".#.....#......",
    ".#....###.....",
    ".#...#.#.#....",
    ".#..#..#..#...",
    ".#.#...#...#..",
    ".#.....#....#.",
    "#......#......",
    "#......#......",
    "..............",
]


def inside_rounded_square(x, y, size, radius):
    """True when pixel (x, y)'s centre lies in a square with rounded corners."""
    cx, cy = x + 0.5, y + 0.5
    lo, hi = radius, size - radius
    nx = min(max(cx, lo), hi)
    ny = min(max(cy, lo), hi)
    return (cx - nx) ** 2 + (cy - ny) ** 2 <= radius * radius


def in_disc(x, y, cx, cy, r):
    return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r


def near_segment(x, y, x0, y0, x1, y1, half_width):
    px, py = x + 0.5, y + 0.5
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
    qx, qy = x0 + t * dx, y0 + t * dy
    return (px - qx) ** 2 + (py - qy) ** 2 <= half_width * half_width


def icon_pixels():
    n = ICON_SIZE
    img = [[TRANSPARENT] * n for _ in range(n)]

    # Night sky in a rounded square, paling towards the dawn at the bottom.
    # The dark square with a light rim reads on light and dark task bars alike.
    bands = [(0, 1), (8, 2), (24, 3), (27, 4), (29, 5)]
    for y in range(n):
        shade = [c for start, c in bands if y >= start][-1]
        for x in range(n):
            if inside_rounded_square(x, y, n, 5):
                img[y][x] = shade
    for y in range(n):
        for x in range(n):
            if img[y][x] is None:
                continue
            edge = any(
                not (0 <= x + dx < n and 0 <= y + dy < n) or img[y + dy][x + dx] is None
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
            )
            if edge:
                img[y][x] = FRAME_LIGHT

    # A few stars.
    for sx, sy in ((6, 3), (25, 5), (4, 8), (28, 2)):
        img[sy][sx] = STAR

    # The crescent moon, top centre: a disc with a smaller one bitten out.
    for y in range(1, 10):
        for x in range(9, 23):
            if in_disc(x, y, 15.5, 4.6, 4.3) and not in_disc(x, y, 18.0, 3.2, 3.7):
                lit = not in_disc(x, y, 16.1, 4.6, 3.3)
                img[y][x] = MOON_LIT if lit and x < 15 else MOON

    # The characters, white with a dark shadow one pixel down and right so
    # they stand out from every shade of the sky.
    top = 9
    for glyph, left in ((KI, 1), (SHOU, 17)):
        def ink(gx, gy, glyph=glyph):
            return 0 <= gx < 14 and 0 <= gy < 14 and glyph[gy][gx] == "#"
        for gy in range(15):
            for gx in range(15):
                x, y = left + gx, top + gy
                if ink(gx, gy):
                    img[y][x] = WHITE
                elif (ink(gx - 1, gy - 1) or ink(gx - 1, gy) or ink(gx, gy - 1)) and img[y][x] not in (None, FRAME_LIGHT):
                    img[y][x] = SHADOW

    # The rising sun at the bottom: half a disc on the lower edge with rays.
    scx, scy, sr = 16.0, 31.5, 5.0
    for y in range(24, n):
        for x in range(n):
            if img[y][x] in (None, FRAME_LIGHT, WHITE, SHADOW):
                continue
            if in_disc(x, y, scx, scy, sr):
                img[y][x] = SUN if in_disc(x, y, scx, scy, sr - 1.2) else SUN_RIM
    for angle in (90, 55, 125, 22, 158):
        a = math.radians(angle)
        x0, y0 = scx + math.cos(a) * (sr + 1.0), scy - math.sin(a) * (sr + 1.0)
        x1, y1 = scx + math.cos(a) * (sr + 3.2), scy - math.sin(a) * (sr + 3.2)
        for y in range(24, n):
            for x in range(n):
                if img[y][x] not in (None, WHITE, FRAME_LIGHT) and near_segment(x, y, x0, y0, x1, y1, 0.55):
                    img[y][x] = RAY
    return img


def ico_bytes(img):
    n = ICON_SIZE
    xor_row = ((n * 4 + 31) // 32) * 4
    and_row = ((n + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in range(n - 1, -1, -1):          # bottom-up, as in every DIB
        row = [0 if v is None else v for v in img[y]]
        line = bytearray((row[x] << 4) | row[x + 1] for x in range(0, n, 2))
        xor += line + bytes(xor_row - len(line))
        bits = 0
        for x in range(n):
            bits = (bits << 1) | (1 if img[y][x] is None else 0)
        line = bits.to_bytes(n // 8, "big")
        mask += line + bytes(and_row - len(line))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(image), 6 + 16)
    return icondir + entry + image


def png_bytes(rows):
    """rows: list of rows of (r, g, b, a). Writes an 8-bit RGBA PNG."""
    h, w = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw.extend(px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def icon_rgba(img):
    return [[(0, 0, 0, 0) if v is None else PALETTE[v] + (255,) for v in row] for row in img]


# ---------------------------------------------------------------------------
# The About picture: a cat's face in three colours
# ---------------------------------------------------------------------------

CAT_SIZE = 90
CAT_WHITE = (255, 255, 255)
CAT_BLACK = (0, 0, 0)
CAT_TEAL = (0, 64, 64)


def cat_pixels(scale=1):
    """The cat drawn on scale x scale pixels for each of the picture's 90 x 90.

    The shapes below are in the 90-pixel picture's units; each pixel is tested
    at its centre in those units, so a larger scale draws the same lines with
    finer steps, not the same pixels enlarged.
    """
    n = CAT_SIZE * scale
    img = [[CAT_WHITE] * n for _ in range(n)]

    def plot_where(test, colour):
        for y in range(n):
            for x in range(n):
                if test((x + 0.5) / scale, (y + 0.5) / scale):
                    img[y][x] = colour

    def ellipse_value(px, py, cx, cy, rx, ry):
        return ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2

    def ring(px, py, cx, cy, rx, ry, width):
        h = width / 2
        return ellipse_value(px, py, cx, cy, rx + h, ry + h) <= 1 and ellipse_value(px, py, cx, cy, rx - h, ry - h) > 1

    def seg(px, py, x0, y0, x1, y1, width):
        return near_segment(px - 0.5, py - 0.5, x0, y0, x1, y1, width / 2)

    def in_triangle(px, py, a, b, c):
        def side(p, q, r):
            return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
        d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)

    # Head: a wide ellipse, a little flattened, low in the frame.
    hcx, hcy, hrx, hry = 45.0, 51.0, 33.0, 28.0
    line = 2.6

    # Ears: each a triangle standing on the head. Their bases cut the head's
    # outline, so the head's ring is skipped where an ear sits on it.
    left_ear = ((17.5, 35.0), (21.0, 8.0), (39.0, 25.5))
    right_ear = ((90 - 17.5, 35.0), (90 - 21.0, 8.0), (90 - 39.0, 25.5))
    inner_left = ((22.5, 30.5), (23.5, 15.5), (33.5, 25.5))
    inner_right = ((90 - 22.5, 30.5), (90 - 23.5, 15.5), (90 - 33.5, 25.5))

    def under_ear(px, py):
        return in_triangle(px, py, *left_ear) or in_triangle(px, py, *right_ear)

    plot_where(lambda px, py: ring(px, py, hcx, hcy, hrx, hry, line) and not under_ear(px, py), CAT_BLACK)
    for a, tip, b in (left_ear, right_ear):
        plot_where(lambda px, py, a=a, tip=tip: seg(px, py, a[0], a[1], tip[0], tip[1], line), CAT_BLACK)
        plot_where(lambda px, py, b=b, tip=tip: seg(px, py, tip[0], tip[1], b[0], b[1], line), CAT_BLACK)
    for tri in (inner_left, inner_right):
        plot_where(lambda px, py, tri=tri: in_triangle(px, py, *tri), CAT_TEAL)

    # Eyes: tall teal ovals with a black rim and a white glint, looking friendly.
    for ex in (31.0, 59.0):
        ey = 47.0
        plot_where(lambda px, py, ex=ex: ellipse_value(px, py, ex, ey, 5.2, 6.8) <= 1, CAT_BLACK)
        plot_where(lambda px, py, ex=ex: ellipse_value(px, py, ex, ey, 3.6, 5.2) <= 1, CAT_TEAL)
        plot_where(lambda px, py, ex=ex: ellipse_value(px, py, ex + 1.3, ey - 2.2, 1.6, 1.8) <= 1, CAT_WHITE)

    # Nose: a small teal triangle pointing down.
    plot_where(lambda px, py: in_triangle(px, py, (40.5, 56.5), (49.5, 56.5), (45.0, 61.5)), CAT_TEAL)

    # Mouth: a short line down from the nose, then two small smiling arcs.
    plot_where(lambda px, py: seg(px, py, 45.0, 61.0, 45.0, 64.5, 2.0), CAT_BLACK)
    for mx in (40.0, 50.0):
        plot_where(lambda px, py, mx=mx: py > 64.0 and ring(px, py, mx, 64.0, 5.0, 4.0, 2.0), CAT_BLACK)

    # Whiskers: three a side, fanning out past the cheeks.
    for side in (-1, 1):
        for (x0, y0, x1, y1) in ((27.0, 58.0, 4.0, 53.0), (27.0, 62.0, 3.0, 63.0), (28.0, 66.0, 6.0, 73.0)):
            xa, xb = 45 + side * (45 - x0), 45 + side * (45 - x1)
            plot_where(lambda px, py, xa=xa, xb=xb, y0=y0, y1=y1: seg(px, py, xa, y0, xb, y1, 1.6), CAT_BLACK)
    return img


def bmp_bytes(img):
    h, w = len(img), len(img[0])
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h - 1, -1, -1):          # bottom-up
        line = bytearray()
        for r, g, b in img[y]:
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    offset = 14 + len(info)
    fileheader = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return fileheader + info + bytes(pixels)


def on_grey(rows):
    """The picture over mid grey, so its see-through parts show."""
    def over(px):
        a = px[3] / 255
        return tuple(int(round(c * a + 128 * (1 - a))) for c in px[:3]) + (255,)
    return [[over(px) for px in row] for row in rows]


def enlarge(rows, factor):
    out = []
    for row in rows:
        big = [px for px in row for _ in range(factor)]
        out.extend([big] * factor)
    return out


# ---------------------------------------------------------------------------
# Checks: read the files back as a stranger would
# ---------------------------------------------------------------------------

def check(condition, what):
    if not condition:
        raise SystemExit("make_assets: check failed: " + what)
    print("  ok  " + what)


def check_wav(data):
    check(data[:4] == b"RIFF" and data[8:16] == b"WAVEfmt ", "Beep1.wav is a RIFF/WAVE file")
    check(struct.unpack_from("<I", data, 4)[0] == len(data) - 8, "Beep1.wav RIFF size matches the file")
    fmt_len, tag, channels, rate, byte_rate, align, bits = struct.unpack_from("<IHHIIHH", data, 16)
    check((fmt_len, tag, channels, rate, byte_rate, align, bits) == (16, 1, 1, 44100, 88200, 2, 16),
          "Beep1.wav is PCM, mono, 44100 Hz, 16 bit")
    check(data[36:40] == b"data", "Beep1.wav data chunk follows the format chunk")
    size = struct.unpack_from("<I", data, 40)[0]
    check(size == len(data) - 44, "Beep1.wav data size matches the file")
    samples = struct.unpack_from("<%dh" % (size // 2), data, 44)
    seconds = len(samples) / 44100
    check(seconds < 1.0, "Beep1.wav lasts %.4f s, under one second" % seconds)
    check(all(s == 0 for s in samples[-TAIL_SAMPLES:]), "Beep1.wav ends with 0.25 s of zero samples")
    last_sound = max(i for i, s in enumerate(samples) if s != 0)
    peak = max(abs(s) for s in samples)
    dbfs = 20 * math.log10(peak / 32768)
    check(-1.5 <= dbfs <= -0.5 and peak < 32767, "Beep1.wav peaks at %d (%.2f dBFS), no clipping" % (peak, dbfs))
    check(abs(samples[0]) < 100 and abs(samples[last_sound]) < 100, "Beep1.wav starts and stops near zero")
    print("      last non-zero sample %d (%.4f s); silence from %.4f s" % (last_sound, last_sound / 44100,
                                                                      (last_sound + 1) / 44100))
    try:
        import numpy
    except ImportError:
        print("  --  numpy missing (Debian package python3-numpy): spectrum check skipped")
        return
    spectrum = numpy.abs(numpy.fft.rfft(numpy.array(samples, dtype=float)))
    freqs = numpy.fft.rfftfreq(len(samples), 1 / 44100)
    strongest = float(freqs[int(numpy.argmax(spectrum))])
    check(abs(strongest - 2000.0) < 1e-6, "Beep1.wav's strongest spectral peak is at %.3f Hz" % strongest)


def check_ico(data):
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    check((reserved, kind, count) == (0, 1, 1), "mezamerun.ico is an icon directory with one image")
    w, h, colours, res, planes, bpp, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    check((w, h, colours, res, planes, bpp) == (32, 32, 16, 0, 1, 4), "mezamerun.ico entry: 32 x 32, 16 colours, 4 bpp")
    check(offset == 22 and offset + size == len(data), "mezamerun.ico entry's offset and size match the file")
    bi = struct.unpack_from("<IiiHHIIiiII", data, offset)
    check(bi[:6] == (40, 32, 64, 1, 4, 0), "mezamerun.ico bitmap header: 32 x 64 (XOR + AND), 4 bpp, uncompressed")
    check(size == 40 + 16 * 4 + 32 * 16 + 32 * 4, "mezamerun.ico image = header + 16-colour palette + XOR + AND (%d bytes)" % size)
    palette = data[offset + 40: offset + 40 + 64]
    check(bi[9] == 16 and all(palette[i * 4 + 3] == 0 for i in range(16)), "mezamerun.ico palette has 16 entries")
    xor = data[offset + 104: offset + 104 + 512]
    mask = data[offset + 104 + 512:]
    see_through = [bool(mask[y * 4 + x // 8] & (0x80 >> (x % 8))) for y in range(32) for x in range(32)]
    index = [(xor[y * 16 + x // 2] >> (4 if x % 2 == 0 else 0)) & 15 for y in range(32) for x in range(32)]
    check(all(index[i] == 0 for i in range(1024) if see_through[i]) and any(see_through) and not all(see_through),
          "mezamerun.ico transparent pixels are masked and black in the colour bits")


def check_png(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "mezamerun.png is a PNG")
    check(struct.unpack_from(">IIBB", data, 16) == (32, 32, 8, 6), "mezamerun.png is 32 x 32, 8-bit RGBA")


def png_pixels(data):
    """The RGBA rows of a PNG written by png_bytes (8-bit RGBA, no filters)."""
    w, h = struct.unpack_from(">II", data, 16)
    idat = b""
    at = 8
    while at < len(data):
        length, tag = struct.unpack_from(">I4s", data, at)
        if tag == b"IDAT":
            idat += data[at + 8: at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * w
    if len(raw) != h * stride or any(raw[y * stride] != 0 for y in range(h)):
        raise SystemExit("make_assets: a %d px icon is not unfiltered RGBA" % w)
    return [[tuple(raw[y * stride + 1 + 4 * x: y * stride + 5 + 4 * x]) for x in range(w)] for y in range(h)]


def check_theme_icon(size, data):
    name = "mezamerun-%d.png" % size
    check(data[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack_from(">IIBBBBB", data, 16) == (size, size, 8, 6, 0, 0, 0),
          "%s is a %d x %d 8-bit RGBA PNG" % (name, size, size))
    rows = png_pixels(data)
    corners = (rows[0][0], rows[0][-1], rows[-1][0], rows[-1][-1])
    check(all(px[3] < 128 for px in corners) and rows[size // 2][size // 2][3] == 255,
          "%s is rounded off in the corners and opaque in the middle" % name)
    colours = {px[:3] for row in rows for px in row if px[3] == 255}
    check({theme_icons.INK, theme_icons.MOON, theme_icons.SUN} <= colours,
          "%s shows the characters' white, the moon and the sun" % name)


def check_bmp(data):
    check(len(data) == 24534, "pompo.bmp is 24534 bytes")
    magic, fsize, r1, r2, offset = struct.unpack_from("<2sIHHI", data, 0)
    check((magic, fsize, r1, r2, offset) == (b"BM", 24534, 0, 0, 54), "pompo.bmp file header")
    bi = struct.unpack_from("<IiiHHIIiiII", data, 14)
    check(bi[:7] == (40, 90, 90, 1, 24, 0, 24480) and bi[9] == 0,
          "pompo.bmp info header: 90 x 90 bottom-up, 24 bpp, uncompressed, no colour table")
    colours = set()
    padding = set()
    for row in range(90):
        base = 54 + row * 272
        padding.add(data[base + 270: base + 272])
        for x in range(90):
            b, g, r = data[base + x * 3: base + x * 3 + 3]
            colours.add((r, g, b))
    check(padding == {b"\0\0"}, "pompo.bmp rows are 272 bytes, padded with zeros")
    check(colours == {CAT_WHITE, CAT_BLACK, CAT_TEAL}, "pompo.bmp uses exactly white, black and teal")
    check(tuple(data[54:57]) == (255, 255, 255), "pompo.bmp lower-left pixel is white")


def check_double_cat(data, cat):
    check(data[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack_from(">IIBB", data, 16) == (180, 180, 8, 6),
          "pompo@2x.png is a 180 x 180 8-bit RGBA PNG")
    rows = png_pixels(data)
    check({px for row in rows for px in row} == {c + (255,) for c in (CAT_WHITE, CAT_BLACK, CAT_TEAL)},
          "pompo@2x.png is opaque and uses exactly white, black and teal")
    check(rows[-1][0] == CAT_WHITE + (255,), "pompo@2x.png lower-left pixel is white")
    # The same drawing: each 2 x 2 block mostly takes the colour of its pixel
    # at one, and the finer steps show where the lines' edges cross a pixel.
    blocks = [[rows[2 * y + dy][2 * x + dx][:3] for dy in (0, 1) for dx in (0, 1)] for y in range(90) for x in range(90)]
    same = sum(1 for i, block in enumerate(blocks) if cat[i // 90][i % 90] in block)
    mixed = sum(1 for block in blocks if len(set(block)) > 1)
    check(same >= 0.97 * len(blocks), "pompo@2x.png draws the picture of pompo.bmp (%d of 8100 pixels agree)" % same)
    check(mixed >= 500, "pompo@2x.png has finer edges than pompo.bmp enlarged (%d mixed blocks)" % mixed)


def main():
    preview = "--preview" in sys.argv[1:]

    wav = wav_bytes(beep_samples())
    icon = icon_pixels()
    ico = ico_bytes(icon)
    png = png_bytes(icon_rgba(icon))
    cat = cat_pixels()
    bmp = bmp_bytes(cat)
    double_cat = png_bytes([[px + (255,) for px in row] for row in cat_pixels(scale=2)])

    theme = {size: png_bytes(theme_icons.draw_icon(size)) for size in THEME_SIZES}

    outputs = [("Beep1.wav", wav), ("mezamerun.ico", ico), ("mezamerun.png", png), ("pompo.bmp", bmp),
               ("pompo@2x.png", double_cat)]
    outputs += [("mezamerun-%d.png" % size, data) for size, data in theme.items()]
    for name, data in outputs:
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (name, len(data)))

    check_wav(wav)
    check_ico(ico)
    check_png(png)
    check_bmp(bmp)
    check_double_cat(double_cat, cat)
    for size, data in theme.items():
        check_theme_icon(size, data)

    if preview:
        tmp = tempfile.gettempdir()
        grey = (128, 128, 128, 255)
        shown = [[grey if px[3] == 0 else px for px in row] for row in icon_rgba(icon)]
        previews = [("icon_preview.png", enlarge(shown, 8)),
                    ("pompo_preview.png", enlarge([[px + (255,) for px in row] for row in cat], 4))]
        previews += [("icon_%d_preview.png" % size, enlarge(on_grey(png_pixels(data)), 256 // size))
                     for size, data in theme.items()]
        for name, rows in previews:
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(png_bytes(rows))
            print("preview %s" % path)


if __name__ == "__main__":
    main()
