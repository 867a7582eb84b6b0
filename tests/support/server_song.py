"""Hears the song as a sound server plays it: reads the server's output as recorded (raw 16-bit
stereo at 44.1 kHz on standard input, from parec on the sink's monitor), and finds each piece's
place in the song itself (SONG_RAW, the song decoded the same way), so that a song started
again from another place is placed too.

usage: parec ... | server_song.py SONG_RAW LOG
LOG gets a line "open NS" when the server's first output is read (a server takes a while after
its socket is there before its sink runs), then a line "song NS FRAME" for each piece that is
the song: the monotonic clock in ns when it was read and the song frame it begins with;
silence and sound that is not the song give no line.

Another build of the same decoder (Wine's, say) rounds a sample a step the other way now and
then, so a piece matches its place when no sample is off by more than TOLERANCE.
"""
import array, sys, time

PIECE_FRAMES = 512
KEY_SAMPLES = 32  # enough of a piece to find it in the song, once it is not quiet
TOLERANCE = 2
QUIETEST_KEY = 256  # a quieter key has too many places
MOST_PLACES = 200   # a key found more often than this is given up for the next

song_bytes = open(sys.argv[1], "rb").read()
song = array.array("h", song_bytes)
# Each sample's high byte, in the song's order: a key of samples whose low bytes lie
# TOLERANCE or more from the ends has the same high bytes wherever it is in the song, however
# the decoder rounded, so the C-speed bytes search finds its places.
high_bytes = song_bytes[1::2]


def matches(at, samples):
    if at < 0 or at + len(samples) > len(song):
        return False
    return all(abs(a - b) <= TOLERANCE for a, b in zip(song[at:at + len(samples)], samples))


def keys(piece):
    for start in range(0, len(piece) - KEY_SAMPLES, 16):
        window = piece[start:start + KEY_SAMPLES]
        if max(abs(v) for v in window) >= QUIETEST_KEY and all(
                TOLERANCE <= (v & 0xFF) <= 255 - TOLERANCE for v in window):
            yield start, bytes(((v >> 8) & 0xFF) for v in window)


def find(piece):
    for start, key in keys(piece):
        found, tried = high_bytes.find(key), 0
        while found >= 0 and tried < MOST_PLACES:
            at = found - start
            if at % 2 == 0 and matches(at, piece):
                return at
            found, tried = high_bytes.find(key, found + 1), tried + 1
    return None


with open(sys.argv[2], "w", buffering=1) as log:
    source, expected, opened = sys.stdin.buffer, None, False
    pending = b""
    piece_bytes = PIECE_FRAMES * 4
    while True:
        data = source.read1(piece_bytes - len(pending))
        if not data:
            break
        if not opened:
            log.write(f"open {time.monotonic_ns()}\n")
            opened = True
        pending += data
        if len(pending) < piece_bytes:
            continue
        now = time.monotonic_ns()
        piece, pending = array.array("h", pending), b""
        # Where the last piece said this one lies, else anywhere in the song.
        if expected is not None and matches(expected, piece):
            at = expected
        else:
            at = find(piece)
        if at is None:
            expected = None
            continue
        log.write(f"song {now} {at // 2}\n")
        expected = at + PIECE_FRAMES * 2
