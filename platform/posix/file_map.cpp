#include "platform/file_map.h"
#include "platform/utf8.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {
thread_local const char* problem = nullptr;

// A name that leads nowhere (or cannot be a name) is a missing file; any other refusal is the
// file's own problem.
int failed(int error) {
  problem = error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG ? nullptr : std::strerror(error);
  return -1;
}
}  // namespace

int openFileForReading(const char* path) {
  if (!path) return failed(ENOENT);
  // Not blocking, so that a pipe without a writer cannot hold the open; regular files ignore it.
  int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return failed(errno);
  struct stat info;
  // A folder, a device or a pipe opens on POSIX but holds no image: only a regular file counts,
  // anything else is a file that cannot be opened.
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(file);
    return failed(ENOENT);
  }
  return file;
}

int openFileForReading(const wchar_t* path) {
  if (!path) return failed(ENOENT);
  char narrow[PATH_MAX];
  wideToUtf8(path, narrow, sizeof narrow);
  return openFileForReading(narrow);
}

const char* fileProblem() { return problem; }

void closeFile(int file) {
  if (file >= 0) close(file);
}

const unsigned char* mapWholeFile(int file, uint64_t* size) {
  struct stat info;
  problem = nullptr;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return nullptr;
  if (uint64_t(info.st_size) > SIZE_MAX) return failed(EFBIG), nullptr;
  // Short of address space (a low `ulimit -v`) the mapping is refused: ENOMEM, said as such.
  void* view = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, file, 0);
  if (view == MAP_FAILED) return failed(errno), nullptr;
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
