/*
 * POSIX file access for the SDL backend. It opens files read-only, turning folders away, and maps
 * a whole regular file read-only. It reads at an offset with pread, looping until the count is
 * met. Wide paths are converted to UTF-8 before they are opened. Callers open a file, then map it
 * or read from it, then unmap it and close it.
 */
#include "platform/file_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {
// Bytes of one code point in UTF-8; 0 when it does not fit in the room left.
size_t encodeUtf8(uint32_t c, char* out, size_t room) {
  // Surrogates and values past U+10FFFF cannot be encoded, so they become U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (n > room) return 0;
  if (n == 1) {
    out[0] = char(c);
    return 1;
  }
  static const unsigned char lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Continuation bytes are filled from the end: 0xE9 gives n = 2, out[1] = 0x80 | 0x29 = 0xA9,
  // then c = 3 and out[0] = 0xC0 | 3 = 0xC3.
  for (size_t i = n - 1; i > 0; --i) {
    out[i] = char(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = char(lead[n] | c);
  return n;
}
}  // namespace

int openFileForReading(const char* path) {
  if (!path) return -1;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  struct stat info;
  // A folder opens on POSIX but holds no image: treat it as a file that cannot be opened.
  if (fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(file);
    return -1;
  }
  return file;
}

int openFileForReading(const wchar_t* path) {
  if (!path) return -1;
  char narrow[PATH_MAX];
  wideToUtf8(path, narrow, sizeof narrow);
  return openFileForReading(narrow);
}

void closeFile(int file) {
  if (file >= 0) close(file);
}

const unsigned char* mapWholeFile(int file, uint64_t* size) {
  struct stat info;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return nullptr;
  // A file larger than the address space can hold, as on a 32-bit process, is not mapped.
  if (uint64_t(info.st_size) > SIZE_MAX) return nullptr;
  void* view = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, file, 0);
  if (view == MAP_FAILED) return nullptr;
  *size = uint64_t(info.st_size);
  return static_cast<const unsigned char*>(view);
}

void unmapFile(const unsigned char* bytes, uint64_t size) {
  if (bytes) munmap(const_cast<unsigned char*>(bytes), size_t(size));
}

size_t readFileAt(int file, uint64_t offset, void* destination, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(file, static_cast<char*>(destination) + done, count - done,
                        off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Stops at end of file or on an error and returns the bytes read so far, so a short count
    // means the file ended early.
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

void wideToUtf8(const wchar_t* text, char* out, size_t outSize) {
  if (outSize == 0) return;
  size_t used = 0;
  for (; text && *text; ++text) {
    // The room given leaves one byte for the terminator. A character that does not fit ends the
    // text there rather than being split.
    size_t n = encodeUtf8(uint32_t(*text), out + used, outSize - 1 - used);
    if (n == 0) break;
    used += n;
  }
  out[used] = '\0';
}
