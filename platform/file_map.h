#pragma once
// Read-only access to whole files for the image loaders: a descriptor, a mapping of the whole
// file, and positioned reads. Wide paths are taken as Unicode and opened by their UTF-8 name.
#include <cstddef>
#include <cstdint>

// -1 when the file cannot be opened for reading, or is no regular file (a folder, a device).
int openFileForReading(const char* path);
int openFileForReading(const wchar_t* path);
void closeFile(int file);

// The whole file, mapped read-only; null when it cannot be mapped (an empty file cannot).
const unsigned char* mapWholeFile(int file, uint64_t* size);
void unmapFile(const unsigned char* bytes, uint64_t size);

// Why this thread's last failed open or mapping failed: null when the name holds no file to
// read (nothing there, a folder, a device, an empty file), else the system's reason for a file
// that is there but could not be had ("Permission denied", "Cannot allocate memory").
const char* fileProblem();

// Reads up to count bytes from offset; returns how many arrived (0 at or past the end).
size_t readFileAt(int file, uint64_t offset, void* destination, size_t count);
