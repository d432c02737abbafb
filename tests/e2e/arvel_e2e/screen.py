"""The screen: screenshots, and where the list and the player box lie in the
main window, with the colours that tell their state."""

from arvelenv import env, run


class Screenshot:
    """The whole X screen as RGB bytes."""

    def __init__(self):
        width, height = (int(v) for v in env()["ARVEL_SCREEN_SIZE"].split("x"))
        self.width, self.height = width, height
        self.data = run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                        text=False).stdout
        if len(self.data) != width * height * 3:
            raise RuntimeError(f"screenshot of {len(self.data)} bytes for {width}x{height}")

    def pixel(self, x, y):
        """(r, g, b) at absolute screen coordinates."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) is off the screen")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        """Rows of (r, g, b) for a rectangle in absolute coordinates."""
        return [[self.pixel(x + i, y + j) for i in range(w)] for j in range(h)]


def save_screenshot(path):
    """Saves the whole screen as PNG (for a failing test's record)."""
    run(["import", "-window", "root", path], check=False)


def colour_close(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


# The media player's frame (picWMP) and the player inside it, in window
# coordinates (x, y, width, height); the player's two text lines.
# The station list in window coordinates: menu bar 19, list frame at (4, 170)
# with a 2-pixel border, rows 18 pixels high.
LIST_X, LIST_Y = 6, 19 + 170 + 2
HIGHLIGHT_X = LIST_X + 590  # inside the highlight box, right of any name
RED = (255, 0, 0)       # the highlight box
YELLOW = (255, 255, 0)  # the list's background


def row_y(view_row, offset=8):
    """The y of a pixel row inside the given visible row of the list."""
    return LIST_Y + 18 * view_row + offset


PLAYER_FRAME = (10, 19 + 4, 225, 54)
PLAYER = (14, 19 + 8, 217, 46)
PLAYER_TEXT = (14 + 38, 27 + 3, 175, 27)
# Colours of the player's status line: an error, a retry.
PLAYER_FAILED = (176, 0, 0)
PLAYER_RETRYING = (160, 80, 0)


def player_text_pixels(window, shot=None):
    """(r, g, b) of the player's two text lines, row by row."""
    x, y, w, h = PLAYER_TEXT
    sx, sy = window.to_screen(x, y)
    return (shot or Screenshot()).region(sx, sy, w, h)


def player_status_colour(window, shot=None, tolerance=40, at_least=12):
    """PLAYER_FAILED or PLAYER_RETRYING when the status line (the first) is
    written in that colour, "ink" for dark text, None for an empty line."""
    counts = {PLAYER_FAILED: 0, PLAYER_RETRYING: 0, "ink": 0}
    for row in player_text_pixels(window, shot)[:13]:
        for p in row:
            for colour in (PLAYER_FAILED, PLAYER_RETRYING):
                if colour_close(p, colour, tolerance):
                    counts[colour] += 1
            if max(p) < 90:
                counts["ink"] += 1
    best = max(counts, key=counts.get)
    return best if counts[best] >= at_least else None


# A title too long for its line fades out this wide at an edge it goes on past.
PLAYER_TITLE_FADE = 12


def player_title_moved_by(before, after, most=90):
    """How many pixels the text of a player text line (rows of pixels) moved
    left from before to after, 0 for not at all, or None when after is not
    before moved: compared where no fade covers either and some text is."""
    width = len(before[0])
    background = before[0][-1]

    def inked(rows, x):
        return any(sum(background) - sum(row[x]) > 100 for row in rows)
    for shift in range(most + 1):
        columns = range(PLAYER_TITLE_FADE, width - PLAYER_TITLE_FADE - shift)
        if all(after[y][x] == before[y][x + shift] for y in range(len(before)) for x in columns) \
                and sum(inked(after, x) for x in columns) >= 10:
            return shift
    return None
