#include "platform/fault_origin.h"

#include <dlfcn.h>

namespace {
bool startsWith(const char* text, const char* prefix) {
  while (*prefix) {
    if (*text++ != *prefix++) return false;
  }
  return true;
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
}  // namespace

// dladdr is not on POSIX's list of async-signal-safe calls; glibc's only reads the loader's list
// of objects under the loader's own recursive lock. It is the one thing that can name the object
// that holds an address, and a handler that asks it ends the process right after.
FaultOrigin faultOriginOf(const void* instruction) {
  Dl_info where = {}, ours = {};
  if (!instruction || !dladdr(instruction, &where) || !where.dli_fbase) return FaultOrigin::Ours;
  // Ours is the object that holds this very function: the program, into which the core is linked.
  if (!dladdr(reinterpret_cast<const void*>(&faultOriginOf), &ours) || where.dli_fbase == ours.dli_fbase) {
    return FaultOrigin::Ours;
  }
  if (where.dli_fname && isSanitizerRuntime(where.dli_fname)) return FaultOrigin::Ours;
  return FaultOrigin::SystemLibrary;
}
