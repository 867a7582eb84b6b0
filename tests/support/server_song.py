"""Hears the song as a sound server plays it: reads the server's output as recorded (raw 16-bit
stereo at 44.1 kHz on standard input, from parec on the sink's monitor), and finds each piece's
place in the song itself (SONG_RAW, the song decoded the same way), so that a song started
again from another place is placed too.

usage: parec ... | server_song.py SONG_RAW LOG
LOG gets a line "song NS FRAME" for each piece that is the song: the monotonic clock in ns
when it was read and the song frame it begins with; silence and sound that is not the song
give no line.
"""
import sys, time

RATE, FRAME_BYTES = 44100, 4
PIECE = 512 * FRAME_BYTES
KEY = 64 * FRAME_BYTES  # enough of a piece to find it in the song, once it is not silence

song = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "w", buffering=1) as log:
    source, expected = sys.stdin.buffer, None
    pending = b""
    while True:
        data = source.read1(PIECE - len(pending)) if hasattr(source, "read1") else source.read(PIECE - len(pending))
        if not data:
            break
        pending += data
        if len(pending) < PIECE:
            continue
        now = time.monotonic_ns()
        piece, pending = pending, b""
        key = piece[:KEY]
        if not any(key):
            expected = None
            continue
        # Where the last piece said this one lies, else anywhere in the song.
        if expected is not None and song[expected:expected + KEY] == key:
            at = expected
        else:
            at = song.find(key)
            while at >= 0 and at % FRAME_BYTES:
                at = song.find(key, at + 1)
        if at < 0:
            expected = None
            continue
        log.write(f"song {now} {at // FRAME_BYTES}\n")
        expected = at + PIECE
