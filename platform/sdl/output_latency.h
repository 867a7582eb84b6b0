#pragma once
// How long the sound server holds what SDL's output gave it before it is heard: its own buffer,
// its device's delay and any offset set on the device's port. Asked from a thread of its own,
// so a slow or dead server never holds a frame up; nothing is asked where SDL's output does not
// go through such a server.

// Starts asking, ten times a second, when SDL's output goes to a sound server. Each answer, in
// microseconds, goes to heard on the asking thread; -1 goes there when the server stops
// answering (gone, or our stream not found), until it answers again.
void watchOutputLatency(void (*heard)(long long latencyUs));
void stopWatchingOutputLatency();
