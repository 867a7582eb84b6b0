"""Holds the picture against the heard song: for each presented frame (the demo's --frame-log),
the song time it showed minus the song time heard at that moment (heard_song.py's log, or
server_song.py's).
Positive: the picture is ahead of the sound.

usage: sync_report.py HEARD_LOG FRAME_LOG NAME:FROM_NS:TO_NS[:BACKLOG_MS]...
For each named span of the monotonic clock prints one line:
  NAME frames N median M min A max B backtoback K late L,... backlog G owed O
where K is the longest run of frames drawn back to back to catch up time owed that began within
the span (counted whole, though it may run on past the span's end): each of its frames began
more than a frame after its deadline, beyond the span's BACKLOG_MS (0 unless given), so that
another frame was owed already (one slow frame makes the next begin late by less than that, and
the one after is back on its pace); L is how late each of them began, in ms; G is the median of
how late the span's frames began, and O the most any of them began late beyond BACKLOG_MS: the
time owed still, in ms. A machine that draws no faster than the frames' pace never
pays the frames owed after the song start: they stay owed, a backlog as steady as the pace,
and only what a fault adds to it is raced. Spans with no frame or no heard song say so instead.
"""
import bisect, statistics, sys

RATE = 44100
FRAME_MS = 25
SHOWN_LATES = 12  # a race of hundreds of frames is told by its first few
heard_log, frame_log, spans = sys.argv[1], sys.argv[2], sys.argv[3:]

# A paced pipe's log (heard_song.py): each piece's time and the frames before it, and where the
# song starts. A sound server's (server_song.py): each piece's time and its place in the song.
pieces, song_start, placed = [], None, []
for line in open(heard_log):
    words = line.split()
    if words[0] == "open":
        continue
    if words[0] == "start":
        song_start = int(words[1])
    elif words[0] == "song":
        placed.append((int(words[1]), int(words[2])))
    else:
        pieces.append((int(words[0]), int(words[1])))
times = [p[0] for p in pieces]
placed_times = [p[0] for p in placed]
PLACED_PIECE = 512


def heard_song_ms(t):
    """The song time heard at t, or None before the song or when nothing was read."""
    if placed:
        i = bisect.bisect_right(placed_times, t) - 1
        if i < 0 or t - placed[i][0] > PLACED_PIECE * 10**9 // RATE:
            return None  # silence or no song then
        return (placed[i][1] + (t - placed[i][0]) * RATE / 10**9) * 1000.0 / RATE
    i = bisect.bisect_right(times, t) - 1
    if i < 0 or song_start is None:
        return None
    at, frames = pieces[i]
    length = (pieces[i + 1][1] if i + 1 < len(pieces) else frames + 256) - frames
    frame = frames + min(length, (t - at) * RATE // 10**9)
    return None if frame < song_start else (frame - song_start) * 1000.0 / RATE


frames = [tuple(map(int, line.split())) for line in open(frame_log) if line.strip()]


def races(backlog_ms):
    """Each run of frames raced back to back: when its first frame began, and how late each was."""
    run = []
    for t, _, late_ms in frames + [(None, 0, 0)]:
        if t is not None and late_ms - backlog_ms > FRAME_MS:  # a frame more was owed: raced
            run.append((t, late_ms))
        elif run:
            yield run[0][0], [late for _, late in run]
            run = []


for span in spans:
    name, lo, hi, *backlog = span.split(":")
    lo, hi, backlog = int(lo), int(hi), float(backlog[0]) if backlog else 0.0
    diffs = [song_ms - heard for t, song_ms, _ in frames if lo <= t <= hi
             for heard in [heard_song_ms(t)] if heard is not None]
    longest_lates = max((lates for began, lates in races(backlog) if lo <= began <= hi), key=len, default=[])
    lates = [late_ms for t, _, late_ms in frames if lo <= t <= hi]
    if not diffs:
        print(f"{name} frames 0")
        continue
    print(f"{name} frames {len(diffs)} median {statistics.median(diffs):.1f} "
          f"min {min(diffs):.1f} max {max(diffs):.1f} backtoback {len(longest_lates)} "
          f"late {','.join(map(str, longest_lates[:SHOWN_LATES])) or '-'}"
          f"{',...' if len(longest_lates) > SHOWN_LATES else ''} backlog {statistics.median(lates):.0f} "
          f"owed {max(lates) - backlog:.0f}")
