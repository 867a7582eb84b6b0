#include "platform/fault_origin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Told from the kernel's own list of this process's mappings (/proc/self/maps), read with open
// and read alone: the handler runs on whatever thread faulted, perhaps inside the loader or
// malloc with their locks held, so it takes no lock, allocates nothing and keeps its buffers on
// the stack. (The loader's dladdr would name the object too, but it takes the loader's lock.)
namespace {
constexpr size_t pathRoom = 512;  // longer paths are cut: their ends are compared no further

struct Mapping {
  char path[pathRoom] = {};
  bool found = false;
};

bool startsWith(const char* text, const char* prefix) {
  while (*prefix) {
    if (*text++ != *prefix++) return false;
  }
  return true;
}

bool samePath(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

const char* baseName(const char* path) {
  const char* base = path;
  for (const char* c = path; *c; ++c) {
    if (*c == '/') base = c + 1;
  }
  return base;
}

// GCC's and Clang's sanitizer runtimes, when they are shared libraries.
constexpr const char* sanitizerRuntimes[] = {"libasan.", "libubsan.", "liblsan.", "libtsan.", "libhwasan.", "libclang_rt."};

bool isSanitizerRuntime(const char* path) {
  const char* base = baseName(path);
  for (const char* runtime : sanitizerRuntimes) {
    if (startsWith(base, runtime)) return true;
  }
  return false;
}

// A mapping no library was loaded from: anonymous memory ("", "[heap]", "[anon:…]"), a memfd
// (where a JIT compiler may put its code) or a file since deleted.
bool isLoadedFromNoLibrary(const char* path) {
  if (path[0] != '/' || startsWith(path, "/memfd:")) return true;
  size_t length = 0;
  while (path[length]) ++length;
  constexpr char deleted[] = " (deleted)";
  return length >= sizeof deleted - 1 && samePath(path + length - (sizeof deleted - 1), deleted);
}

uintptr_t readHex(const char*& c) {
  uintptr_t value = 0;
  for (;; ++c) {
    const char d = *c;
    if (d >= '0' && d <= '9') value = value * 16 + uintptr_t(d - '0');
    else if (d >= 'a' && d <= 'f') value = value * 16 + uintptr_t(d - 'a' + 10);
    else return value;
  }
}

// One line of the list: "start-end perms offset dev inode   path"; the path may be missing.
void noteLine(const char* line, uintptr_t address, Mapping& mapping) {
  const char* c = line;
  const uintptr_t start = readHex(c);
  if (*c++ != '-') return;
  const uintptr_t end = readHex(c);
  if (address < start || address >= end) return;
  for (int field = 0; field < 4; ++field) {  // perms, offset, dev, inode
    while (*c == ' ') ++c;
    while (*c && *c != ' ') ++c;
  }
  while (*c == ' ') ++c;
  size_t i = 0;
  while (c[i] && i < pathRoom - 1) mapping.path[i] = c[i], ++i;
  mapping.path[i] = '\0';
  mapping.found = true;
}

// The mappings that hold the faulting instruction and this very function, in one pass over the
// list. False when the list cannot be read.
bool findMappings(uintptr_t instruction, Mapping& faulting, Mapping& ours) {
  const int list = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (list < 0) return false;
  const uintptr_t self = reinterpret_cast<uintptr_t>(&faultOriginOf);
  char chunk[2048];
  char line[pathRoom + 128];
  size_t used = 0;
  for (;;) {
    const ssize_t got = read(list, chunk, sizeof chunk);
    if (got < 0) {
      close(list);
      return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        if (used < sizeof line - 1) line[used++] = chunk[i];
        continue;
      }
      line[used] = '\0';
      noteLine(line, instruction, faulting);
      noteLine(line, self, ours);
      used = 0;
    }
    if (got == 0) break;
  }
  close(list);
  return true;
}
}  // namespace

FaultOrigin faultOriginOf(const void* instruction) {
  if (!instruction) return FaultOrigin::Ours;
  Mapping faulting, ours;
  if (!findMappings(reinterpret_cast<uintptr_t>(instruction), faulting, ours) || !faulting.found || !ours.found) {
    return FaultOrigin::Ours;
  }
  // Ours is the object that holds this very function: the program, into which the core is linked.
  if (isLoadedFromNoLibrary(faulting.path) || samePath(faulting.path, ours.path) || isSanitizerRuntime(faulting.path)) {
    return FaultOrigin::Ours;
  }
  return FaultOrigin::SystemLibrary;
}
