#include "platform/file_map.h"
#include "platform/utf8.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

int openFileForReading(const char* path) {
  if (!path) return -1;
  // Not blocking, so that a pipe without a writer cannot hold the open; regular files ignore it.
  int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return -1;
  struct stat info;
  // A folder, a device or a pipe opens on POSIX but holds no image: only a regular file counts,
  // anything else is a file that cannot be opened.
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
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
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}
