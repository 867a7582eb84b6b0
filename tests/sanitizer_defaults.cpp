// Sanitizer settings built into every test program, so that a test run by hand or by CTest
// checks the same way.
#include <dlfcn.h>

#include <string>

#ifndef VRK_LSAN_SUPPRESSIONS
#define VRK_LSAN_SUPPRESSIONS ""
#endif
#ifndef VRK_ASAN_DEFAULTS
#define VRK_ASAN_DEFAULTS ""
#endif

extern "C" const char* __asan_default_options() { return VRK_ASAN_DEFAULTS; }

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0:suppressions=" VRK_LSAN_SUPPRESSIONS;
}

namespace {
// The GL driver keeps memory for the process's life and is unloaded when its last context
// closes; its allocations would then show up as leaks from a module without a name, where
// no suppression can tell them from ours. Keeping its libraries mapped keeps their names.
__attribute__((constructor)) void keepGlDriverLoaded() {
  const char* libraries[] = {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0"};
  for (const char* library : libraries) dlopen(library, RTLD_NOW | RTLD_NODELETE);
  const char* driverFolders[] = {"/usr/lib/x86_64-linux-gnu/dri/", "/usr/lib/aarch64-linux-gnu/dri/",
                                 "/usr/lib64/dri/", "/usr/lib/dri/"};
  for (const char* folder : driverFolders) {
    for (const char* driver : {"swrast_dri.so", "kms_swrast_dri.so"}) {
      dlopen((std::string(folder) + driver).c_str(), RTLD_NOW | RTLD_NODELETE);
    }
  }
}
}  // namespace
