"""Captures a program's sound from ALSA's file plugin through a named pipe, read back at the
pace a sound card would take it, so that the writer is held to real time and every sample
gets the wall-clock time it was played at.

usage: sound_capture.py FIFO REPORT
Each time the pipe is opened and closed (a device probe, a playback) is one session; the
report, rewritten every half second, says for the whole capture: the format, the seconds of
sound, the wall time of the first data and of the first loud sample, the peak and the
loudness (RMS in dBFS) of the loud part.
"""
import array, fcntl, json, math, operator, os, struct, sys, time

fifo, report = sys.argv[1], sys.argv[2]
LOUD = 1000  # a sample above this (16-bit) is the song, not silence or noise
state = {"sessions": 0, "format": None, "seconds": 0.0, "first_data_at": None,
         "first_loud_at": None, "peak": 0, "loud_dbfs": None}
# the loud part: chunks holding a sample above LOUD
sum_squares, loud_samples = 0.0, 0


def write_report():
    with open(report + ".tmp", "w") as out:
        json.dump(state, out)
    os.replace(report + ".tmp", report)


def read_exactly(pipe, n):
    data = b""
    while len(data) < n:
        chunk = pipe.read(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def session(pipe):
    global sum_squares, loud_samples
    header = read_exactly(pipe, 44)
    if header is None or header[:4] != b"RIFF":
        return
    channels, rate, _, _, bits = struct.unpack("<HIIHH", header[22:36])
    state["format"] = f"{rate} Hz, {channels} channels, {bits} bits"
    frame_bytes = channels * bits // 8
    started, played, last_report = None, 0, 0.0
    while True:
        chunk = pipe.read(1024 * frame_bytes)
        if not chunk:
            return
        now = time.time()
        if started is None:
            started = now
            if state["first_data_at"] is None:
                state["first_data_at"] = now
        if bits == 16:
            samples = array.array("h")
            samples.frombytes(chunk[: len(chunk) // 2 * 2])
            peak = max(max(samples), -min(samples))
            state["peak"] = max(state["peak"], peak)
            if peak > LOUD:
                if state["first_loud_at"] is None:
                    first = next(i for i, s in enumerate(samples) if abs(s) > LOUD)
                    # the pipe holds little: a sample plays about when it is read
                    state["first_loud_at"] = now + (first // channels) / rate
                sum_squares += sum(map(operator.mul, samples, samples))
                loud_samples += len(samples)
        played += len(chunk)
        state["seconds"] += len(chunk) / (frame_bytes * rate)
        if loud_samples:
            state["loud_dbfs"] = round(10 * math.log10(sum_squares / loud_samples / 32768.0 ** 2), 1)
        ahead = played / (frame_bytes * rate) - (time.time() - started)
        if ahead > 0.02:
            time.sleep(ahead - 0.02)  # a sound card takes the samples no faster than they play
        if now - last_report > 0.5:
            write_report()
            last_report = now


write_report()
while True:
    with open(fifo, "rb", buffering=0) as pipe:
        try:
            fcntl.fcntl(pipe, 1031, 4096)  # F_SETPIPE_SZ: a small pipe, a small delay
        except OSError:
            pass
        state["sessions"] += 1
        session(pipe)
    write_report()
