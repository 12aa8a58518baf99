"""The program icon at the desktop's other sizes, drawn afresh at each one.

The 32 px icon is pixel art. Here the same picture -- night sky in a rounded
square, crescent moon, the characters 起床, the rising sun -- is described as
shapes in the 32 px icon's coordinates (one unit is one of its pixels) and
painted at each larger size with smooth edges, so no size is a small bitmap
blown up. Every shape gives the signed distance from a point to its edge
(negative inside); a pixel's coverage is how far its centre lies inside, in
pixels. Below 32 px the characters are drawn pixel by pixel instead (see
"The smallest sizes").

Plain arithmetic only: the same bytes come out on every run.
"""

import math

UNITS = 32                      # the 32 px icon's grid
CORNER = 5.0                    # radius of the rounded square's corners

NIGHT_TOP = (12, 18, 52)
NIGHT = (20, 32, 80)
BEFORE_DAWN = (34, 50, 112)
DAWN_VIOLET = (70, 60, 130)
DAWN_ROSE = (150, 80, 120)
MOON = (255, 214, 40)
MOON_LIT = (255, 246, 170)
INK = (255, 255, 255)
SHADOW = (4, 6, 24)
SUN = (255, 150, 20)
SUN_RIM = (230, 60, 30)
RAY = (255, 200, 60)
STAR = (190, 210, 255)
FRAME_LIGHT = (96, 120, 200)

# The sky pales towards the dawn at the bottom, as the 32 px icon's bands do.
SKY_STOPS = ((0.0, NIGHT_TOP), (6.0, NIGHT_TOP), (12.0, NIGHT), (22.0, BEFORE_DAWN),
             (26.5, DAWN_VIOLET), (31.0, DAWN_ROSE), (32.0, DAWN_ROSE))

STARS = ((6.5, 3.5), (25.5, 5.5), (4.5, 8.5), (28.5, 2.5))
MOON_DISC = (15.5, 4.6, 4.3)
MOON_BITE = (18.0, 3.2, 3.7)
MOON_INNER = (16.1, 4.6, 3.3)    # the lit edge is the outer rim left of x = 15
SUN_CENTRE = (16.0, 31.5)
SUN_RADIUS = 5.0
SUN_RIM_WIDTH = 1.2
RAY_ANGLES = (90, 55, 125, 22, 158)

# The characters, in each one's own 14-unit square (placed like the 32 px
# icon's: 起 at (1, 9), 床 at (17, 9)). A stroke is a straight line with square
# ends, or a quadratic curve with round ends for the sweeping strokes.
KI_STROKES = (
    ("line", (1.5, 1.5), (5.5, 1.5)),                    # 土, upper
    ("line", (3.5, 0.3), (3.5, 9.5)),                    # the upright through 土 and 止
    ("line", (0.5, 3.5), (6.5, 3.5)),                    # 土, lower
    ("line", (3.5, 6.5), (4.8, 6.5)),                    # 止's short arm
    ("line", (1.5, 6.5), (1.5, 9.8)),                    # 止's left upright
    ("line", (1.5, 9.5), (3.5, 9.5)),                    # 止's foot
    ("curve", (1.5, 9.8), (1.5, 11.8), (0.4, 12.9)),     # the left foot's flick
    ("curve", (3.5, 9.6), (4.3, 12.5), (13.6, 12.5)),    # the long sweep under 己
    ("line", (7.5, 1.5), (12.5, 1.5)),                   # 己
    ("line", (12.5, 1.5), (12.5, 4.5)),
    ("line", (7.5, 4.5), (12.5, 4.5)),
    ("line", (7.5, 4.5), (7.5, 9.5)),
    ("line", (7.5, 9.5), (12.5, 9.5)),
    ("line", (12.5, 9.5), (12.5, 7.4)),
)
SHOU_STROKES = (
    ("line", (7.5, 0.2), (7.5, 1.5)),                    # 广's dot
    ("line", (1.5, 1.5), (13.5, 1.5)),                   # 广's roof
    ("curve", (1.5, 1.5), (1.5, 11.0), (0.3, 12.9)),     # 广's falling stroke
    ("line", (3.5, 4.5), (11.5, 4.5)),                   # 木
    ("line", (7.5, 3.2), (7.5, 12.9)),
    ("curve", (7.3, 5.2), (6.4, 7.6), (3.3, 9.8)),
    ("curve", (7.7, 5.2), (8.8, 7.9), (12.6, 10.4)),
)
GLYPHS = ((KI_STROKES, (1.0, 9.0)), (SHOU_STROKES, (17.0, 9.0)))


# ---------------------------------------------------------------------------
# Distances
# ---------------------------------------------------------------------------

def rounded_square(x, y, size=UNITS, radius=CORNER):
    half = size / 2
    qx = abs(x - half) - (half - radius)
    qy = abs(y - half) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def disc(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def segment_distance(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
    return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy))


def square_ended_line(x, y, a, b, half_width):
    """A straight stroke whose ends stand out half its width, like a pixel run."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy) or 1.0
    ux, uy = dx / length, dy / length
    px, py = x - (a[0] + b[0]) / 2, y - (a[1] + b[1]) / 2
    along = abs(px * ux + py * uy) - (length / 2 + half_width)
    across = abs(-px * uy + py * ux) - half_width
    return math.hypot(max(along, 0.0), max(across, 0.0)) + min(max(along, across), 0.0)


def curve_points(p0, p1, p2, pieces=16):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / pieces for i in range(pieces + 1))]


def stroke_shape(kind, points, half_width):
    """(distance function, bounding box) of one stroke."""
    if kind == "line":
        a, b = points

        def distance(x, y):
            return square_ended_line(x, y, a, b, half_width)
        spread = points
    else:
        polyline = curve_points(*points)
        pairs = list(zip(polyline, polyline[1:]))

        def distance(x, y):
            return min(segment_distance(x, y, *p, *q) for p, q in pairs) - half_width
        spread = polyline
    pad = half_width * 1.5
    box = (min(p[0] for p in spread) - pad, min(p[1] for p in spread) - pad,
           max(p[0] for p in spread) + pad, max(p[1] for p in spread) + pad)
    return distance, box


# ---------------------------------------------------------------------------
# Painting
# ---------------------------------------------------------------------------

class Canvas:
    """Premultiplied RGBA in floats, painted shape by shape, back to front.
    Shapes are given in a square of `units` a side, the picture's full size."""

    def __init__(self, size, units=UNITS):
        self.size = size
        self.scale = size / units
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def coverage(self, distance, x, y):
        return min(1.0, max(0.0, 0.5 - distance(x, y) * self.scale))

    def blend(self, px, py, rgb, a):
        r, g, b, alpha = self.pixels[py][px]
        keep = 1 - a
        self.pixels[py][px] = (rgb[0] * a + r * keep, rgb[1] * a + g * keep, rgb[2] * a + b * keep, a + alpha * keep)

    def fill(self, distance, colour, box=None, clip=None):
        """colour: (r, g, b), or a function of the height giving one."""
        s, n = self.scale, self.size
        box = box or (0, 0, n / s, n / s)
        margin = 1.0 / s
        top, bottom = max(0, int((box[1] - margin) * s)), min(n, int(math.ceil((box[3] + margin) * s)))
        left, right = max(0, int((box[0] - margin) * s)), min(n, int(math.ceil((box[2] + margin) * s)))
        for py in range(top, bottom):
            y = (py + 0.5) / s
            rgb = colour(y) if callable(colour) else colour
            for px in range(left, right):
                x = (px + 0.5) / s
                a = self.coverage(distance, x, y)
                if a > 0 and clip is not None:
                    a *= self.coverage(clip, x, y)
                if a > 0:
                    self.blend(px, py, rgb, a)

    def rgba_rows(self):
        def channel(v):
            return max(0, min(255, int(round(v))))
        return [[(0, 0, 0, 0) if a <= 0 else (channel(r / a), channel(g / a), channel(b / a), channel(a * 255))
                 for r, g, b, a in row] for row in self.pixels]


def sky_colour(y):
    """y in units of the 32 px icon."""
    for (y0, c0), (y1, c1) in zip(SKY_STOPS, SKY_STOPS[1:]):
        if y <= y1:
            t = 0.0 if y1 == y0 else max(0.0, (y - y0) / (y1 - y0))
            return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return SKY_STOPS[-1][1]


def paint_sky(canvas, units, rim):
    """The rounded square with its light rim; gives the inside of the rim."""
    corner = CORNER * units / UNITS

    def square(x, y):
        return rounded_square(x, y, units, corner)

    def inner_sky(x, y):
        return square(x, y) + rim

    canvas.fill(square, lambda y: sky_colour(y * UNITS / units))
    canvas.fill(lambda x, y: max(square(x, y), -inner_sky(x, y)), FRAME_LIGHT)
    return inner_sky


def paint_moon(canvas, cx, cy, r, lit_edge=True, bite_size=1.0):
    """The crescent, the bite and the lit rim in the 32 px icon's proportions;
    a smaller bite leaves a fuller crescent, for the tiniest sizes."""
    ox, oy, orad = MOON_DISC
    k = r / orad

    def at(circle, size=1.0):
        return (cx + (circle[0] - ox) * k, cy + (circle[1] - oy) * k, circle[2] * k * size)

    bite, inner = at(MOON_BITE, bite_size), at(MOON_INNER)
    box = (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)

    def crescent(x, y):
        return max(disc(x, y, cx, cy, r), -disc(x, y, *bite))

    canvas.fill(crescent, MOON, box)
    if lit_edge:
        canvas.fill(lambda x, y: max(crescent(x, y), -disc(x, y, *inner), x - (cx - 0.5 * k)), MOON_LIT, box)


def paint_sun(canvas, cx, cy, r, rim, ray_half, clip, rays=True):
    box = (cx - 2 * r, cy - 2 * r, cx + 2 * r, cy + 2 * r)
    canvas.fill(lambda x, y: disc(x, y, cx, cy, r), SUN_RIM, box, clip=clip)
    canvas.fill(lambda x, y: disc(x, y, cx, cy, r - rim), SUN, box, clip=clip)
    if not rays:
        return
    k = r / SUN_RADIUS
    for angle in RAY_ANGLES:
        a = math.radians(angle)
        x0, y0 = cx + math.cos(a) * (r + 1.0 * k), cy - math.sin(a) * (r + 1.0 * k)
        x1, y1 = cx + math.cos(a) * (r + 3.2 * k), cy - math.sin(a) * (r + 3.2 * k)
        canvas.fill(lambda x, y, x0=x0, y0=y0, x1=x1, y1=y1: segment_distance(x, y, x0, y0, x1, y1) - ray_half,
                    RAY, box, clip=clip)


def draw_icon(size):
    """The icon at size x size pixels, as rows of (r, g, b, a)."""
    if size in PIXEL_LAYOUTS:
        return draw_small_icon(size)
    canvas = Canvas(size)
    s = canvas.scale

    # Whole pixels for the widths, and the characters' straight strokes on
    # the pixel grid, so their edges come out sharp instead of grey.
    def pixels(units):
        return max(1, round(units * s))

    stroke = pixels(1.1)
    offset = pixels(0.7) / s

    def snap(v):
        p = v * s
        return (math.floor(p) + 0.5 if stroke % 2 else round(p)) / s

    inner_sky = paint_sky(canvas, UNITS, pixels(0.75) / s)
    for sx, sy in STARS:
        canvas.fill(lambda x, y, sx=sx, sy=sy: disc(x, y, sx, sy, max(0.45, 0.7 / s)), STAR,
                    (sx - 1, sy - 1, sx + 1, sy + 1), clip=inner_sky)
    paint_moon(canvas, *MOON_DISC)
    paint_sun(canvas, *SUN_CENTRE, SUN_RADIUS, SUN_RIM_WIDTH, 0.55, inner_sky)

    # The characters, white over a dark shadow down and to the right, so
    # they stand out from every shade of the sky.
    shapes = []
    for glyph, (gx, gy) in GLYPHS:
        for kind, *points in glyph:
            placed = [(snap(gx + px), snap(gy + py)) for px, py in points]
            shapes.append(stroke_shape(kind, placed, stroke / s / 2))
    for distance, box in shapes:
        canvas.fill(lambda x, y, d=distance: d(x - offset, y - offset), SHADOW,
                    (box[0] + offset, box[1] + offset, box[2] + offset, box[3] + offset), clip=inner_sky)
    for distance, box in shapes:
        canvas.fill(distance, INK, box)
    return canvas.rgba_rows()


# ---------------------------------------------------------------------------
# The smallest sizes
# ---------------------------------------------------------------------------

# Below 32 px a character has about ten pixels a side: too few for strokes
# to land anywhere but between pixels. There the characters are drawn pixel
# by pixel for that grid, as the 32 px icon's are for its own; moon and sun
# stay shapes. At 16 px only 起 ("rise") fits legibly, so it stands alone.
KI_10 = (
    "..#.......",
    ".###.####.",
    "..#.....#.",
    "#####...#.",
    "..#..####.",
    "#.##.#....",
    "#.#..#..#.",
    "###..####.",
    "#..#......",
    "....#####.",
)
SHOU_10 = (
    ".....#....",
    ".#########",
    ".#........",
    ".#...#....",
    ".#.#####..",
    ".#...#....",
    ".#..###...",
    ".#.#.#.#..",
    "#.#..#..#.",
    "#....#....",
)

# Per size, in pixels: the characters' top-left corners, the moon (centre,
# radius), the sun (centre, radius), whether it has rays, and the stars.
PIXEL_LAYOUTS = {
    16: {"glyphs": ((KI_10, 1, 2),), "moon": (11.9, 5.1, 2.9), "bite": 0.8, "sun": (8.0, 16.4, 3.7), "rays": False,
         "stars": ((12, 11),)},
    22: {"glyphs": ((KI_10, 1, 6), (SHOU_10, 11, 6)), "moon": (11.0, 3.1, 2.9), "sun": (11.0, 22.0, 3.6),
         "rays": True, "stars": ((4, 2), (17, 3))},
    24: {"glyphs": ((KI_10, 1, 7), (SHOU_10, 12, 7)), "moon": (12.0, 3.5, 3.2), "sun": (12.0, 24.0, 3.9),
         "rays": True, "stars": ((4, 2), (19, 4), (3, 5))},
}


def draw_small_icon(size):
    layout = PIXEL_LAYOUTS[size]
    canvas = Canvas(size, units=size)               # here one unit is one pixel
    inner_sky = paint_sky(canvas, size, 1.0)
    for sx, sy in layout["stars"]:
        canvas.blend(sx, sy, STAR, 1.0)
    paint_moon(canvas, *layout["moon"], lit_edge=False, bite_size=layout.get("bite", 1.0))
    paint_sun(canvas, *layout["sun"], 1.0, 0.5, inner_sky, rays=layout["rays"])

    def inked(glyph, gx, gy):
        return 0 <= gy < len(glyph) and 0 <= gx < len(glyph[gy]) and glyph[gy][gx] == "#"

    # All shadows first, so no character's shadow falls on another's ink.
    for shadow in (True, False):
        for glyph, left, top in layout["glyphs"]:
            for gy in range(len(glyph) + 1):
                for gx in range(len(glyph[0]) + 1):
                    x, y = left + gx, top + gy
                    if not shadow and inked(glyph, gx, gy):
                        canvas.blend(x, y, INK, 1.0)
                    elif shadow and inner_sky(x + 0.5, y + 0.5) < -0.5 and \
                            any(inked(glyph, gx - dx, gy - dy) for dx, dy in ((1, 1), (1, 0), (0, 1))):
                        canvas.blend(x, y, SHADOW, 1.0)
    return canvas.rgba_rows()
