"""Plays the part of a sound card for an output that writes raw 16-bit stereo at 44.1 kHz into
a named pipe (SDL's disk output; ALSA's file plugin under Wine): reads it no faster than it
would play, and logs when each piece was taken, so that every sample gets the moment it was
heard.

usage: heard_song.py FIFO LOG [PIPE_BYTES [GROWN_BYTES]]
PIPE_BYTES (4096 unless given) is the pipe's size: as much as it holds is the device's delay
(the writer keeps it full where it writes ahead, as a sound server's pipe sink does). SIGUSR1
grows it to GROWN_BYTES mid-song: a device whose delay changes as it plays. With ECHO_HEARD=1
each piece also goes to standard output as it is heard, for server_song.py to place in the song
(a writer that fills a gap with silence shifts the song against the frames counted here).
LOG gets a line per piece read: the monotonic clock in ns when it was read (the moment its
first sample is heard: the pipe is kept small) and the frames read before it; and once, a line
"start F": the first frame that is not silence, where the song begins (it opens with sound).
A card that runs dry does not play faster afterwards: after a gap (the writer stopped, or this
reader was stopped to starve it) the pace starts afresh from the moment data comes again.
Each opening of the pipe (a device probe, a playback) is read in turn; the frames count on.
"""
import fcntl, os, signal, sys, time

fifo, log_path = sys.argv[1], sys.argv[2]
pipe_bytes = int(sys.argv[3]) if len(sys.argv) > 3 else 4096
grown_bytes = int(sys.argv[4]) if len(sys.argv) > 4 else pipe_bytes
F_SETPIPE_SZ = 1031
RATE, FRAME_BYTES = 44100, 4
PIECE = 256 * FRAME_BYTES  # 5.8 ms: the grain of the log
echo = sys.stdout.buffer if os.environ.get("ECHO_HEARD") == "1" else None
if echo:
    PIECE = 512 * FRAME_BYTES  # server_song.py's piece: it places each as it comes

frames, song_start = 0, None
with open(log_path, "w", buffering=1) as log:
    while True:
        with open(fifo, "rb", buffering=0) as pipe:
            try:
                fcntl.fcntl(pipe, F_SETPIPE_SZ, pipe_bytes)  # a small pipe, a small delay
            except OSError:
                pass
            signal.signal(signal.SIGUSR1, lambda *_: fcntl.fcntl(pipe, F_SETPIPE_SZ, grown_bytes))
            anchor_ns, anchor_frames, pending = None, 0, b""
            while True:
                data = pipe.read(PIECE - len(pending))
                if not data:
                    break
                pending += data
                if len(pending) < PIECE:
                    continue
                now = time.monotonic_ns()
                due = None if anchor_ns is None else anchor_ns + (frames - anchor_frames) * 10**9 // RATE
                if due is None or now > due + 20 * 10**6:
                    anchor_ns, anchor_frames, due = now, frames, now  # dry: the pace starts afresh
                elif due > now:
                    time.sleep((due - now) / 1e9)  # a card takes the samples no faster than they play
                log.write(f"{max(now, due)} {frames}\n")
                if echo:
                    echo.write(pending)
                    echo.flush()
                if song_start is None and any(pending):
                    song_start = frames + next(i for i, b in enumerate(pending) if b) // FRAME_BYTES
                    log.write(f"start {song_start}\n")
                frames += len(pending) // FRAME_BYTES
                pending = b""
