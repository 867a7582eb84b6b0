// Whose fault a fault is, told by the address of the instruction that faulted, and what the guard
// around the running demo does with each: a system library's fault ends the process with the
// demo's message and status 1, one of ours still ends as a fault (by its signal, or with the
// sanitizers' report in the test build).
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "platform/fault_origin.h"
#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "platform/window_system.h"

void PrintTo(FaultOrigin origin, std::ostream* out) { *out << (origin == FaultOrigin::Ours ? "ours" : "a system library's"); }

namespace {
// A function of the test program, into which the core is linked as it is into the demo.
__attribute__((noinline)) int ownFunction(int x) { return x * 3 + 1; }

// The library stays loaded: its handle is never closed.
void* librarySymbol(const char* library, const char* name) {
  void* handle = dlopen(library, RTLD_NOW);
  return handle ? dlsym(handle, name) : nullptr;
}

// An address in the code of the loaded GL driver (Mesa's DRI driver), once a context is open.
int findDriverCode(dl_phdr_info* info, size_t, void* found) {
  if (!std::strstr(info->dlpi_name, "_dri.so")) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
      *static_cast<uintptr_t*>(found) = info->dlpi_addr + segment.p_vaddr + segment.p_memsz / 2;
      return 1;
    }
  }
  return 0;
}

const void* loadedGlDriverCode() {
  uintptr_t found = 0;
  dl_iterate_phdr(findDriverCode, &found);
  return reinterpret_cast<const void*>(found);
}

// Executable memory that no library was loaded from, as a JIT compiler's code is.
const void* anonymousCode() {
  static void* page = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page == MAP_FAILED ? nullptr : page;
}

// A page that was mapped and is not any more.
const void* unmappedAddress() {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return nullptr;
  munmap(page, 4096);
  return page;
}

const void* address(auto function) { return reinterpret_cast<const void*>(function); }

struct OriginCase {
  const char* where;
  const void* address;
  FaultOrigin origin;
};

TEST(FaultOrigin, ALoadedSystemLibraryIsTheSystemsTheProgramAndNoObjectAreOurs) {
  setProcessEnvironment("SDL_VIDEODRIVER", "offscreen");
  ASSERT_TRUE(openOffscreenGlContext(64, 64));
  const void* driver = loadedGlDriverCode();
  ASSERT_NE(driver, nullptr) << "no GL driver (*_dri.so) among the loaded objects";
  constexpr FaultOrigin ours = FaultOrigin::Ours, systems = FaultOrigin::SystemLibrary;
  const OriginCase cases[] = {
      {"a function of the program", address(&ownFunction), ours},
      {"the core's guard, linked into the program", address(&guardGlDriverFrame), ours},
      {"inside a function of the program", static_cast<const char*>(address(&ownFunction)) + 2, ours},
      {"Xlib's XOpenDisplay", librarySymbol("libX11.so.6", "XOpenDisplay"), systems},
      {"the GL library's glGetString", librarySymbol("libGL.so.1", "glGetString"), systems},
      {"the loaded GL driver", driver, systems},
      {"null", nullptr, ours},
      {"an unmapped page", unmappedAddress(), ours},
      {"executable memory no library was loaded from", anonymousCode(), ours},
#if defined(__SANITIZE_ADDRESS__)
      {"the sanitizer runtime", dlsym(RTLD_DEFAULT, "__asan_report_load4"), ours},
#endif
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(c.where);
    if (std::strcmp(c.where, "null") != 0) {
      ASSERT_NE(c.address, nullptr) << "no such address here";
    }
    EXPECT_EQ(faultOriginOf(c.address), c.origin);
  }
  closeOffscreenGlContext();
}

// Xlib asked for the name of a display at a wild address: it reads the display's record, and
// the fault is Xlib's own instruction.
using DisplayString = char* (*)(void*);

DisplayString xDisplayString() { return reinterpret_cast<DisplayString>(librarySymbol("libX11.so.6", "XDisplayString")); }

void faultInXlib() {
  const DisplayString displayString = xDisplayString();
  ASSERT_NE(displayString, nullptr);
  displayString(reinterpret_cast<void*>(uintptr_t(16)));
}

// Xlib faults while another thread is inside dlopen, in a constructor that never returns: the
// loader's lock stays held, and a guard that asked the loader whose code faulted would wait for
// good (the test's alarm then ends it).
void faultInXlibWhileTheLoaderIsHeld() {
  const DisplayString displayString = xDisplayString();  // looked up before the loader is held
  ASSERT_NE(displayString, nullptr);
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  ASSERT_EQ(setenv("VRK_HELD_LOADER_FD", std::to_string(said[1]).c_str(), 1), 0);
  std::thread([] { dlopen(VRK_HELD_LOADER_MODULE, RTLD_NOW); }).detach();
  char begun = 0;
  ASSERT_EQ(read(said[0], &begun, 1), 1);
  displayString(reinterpret_cast<void*>(uintptr_t(16)));
}

// A store of ours to a wild address, which the compiler does not see.
void faultInOurCode() {
  volatile uintptr_t wild = 16;
  *reinterpret_cast<volatile int*>(wild) = 1;
}

void segmentationFaultSent() { kill(getpid(), SIGSEGV); }

struct GuardCase {
  const char* fault;
  void (*make)();
  bool guardUp;  // false: the guard was taken and given back before the fault
  bool endsAsTheSystems;
};

// The system's: the demo's message and status 1. Ours: the signal, or under the sanitizers their
// report of it (the fault reaches their handler as if there had been no guard).
TEST(FaultGuardDeathTest, OnlyAFaultInASystemLibraryEndsAsTheSystemGivingUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const GuardCase cases[] = {
      {"in Xlib, guarded", faultInXlib, true, true},
      {"in Xlib, guarded, while another thread holds the loader", faultInXlibWhileTheLoaderIsHeld, true, true},
      {"in our own code, guarded", faultInOurCode, true, false},
      {"sent by kill, guarded", segmentationFaultSent, true, false},
      {"in Xlib, after the guard", faultInXlib, false, false},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.fault);
    auto fault = [&c] {
      alarm(30);  // a guard that waits ends by the alarm, not by hanging the suite
      guardGlDriverFrame(true);
      guardGlDriverFrame(true);  // as at every pass of the loop
      if (!c.guardUp) guardGlDriverFrame(false);
      c.make();
    };
    if (c.endsAsTheSystems) {
      EXPECT_EXIT(fault(), ::testing::ExitedWithCode(1),
                  "^ERROR: Out of memory\\.\nVRK: a system library gave up while the demo ran");
    } else {
#if defined(__SANITIZE_ADDRESS__)
      EXPECT_EXIT(fault(), ::testing::ExitedWithCode(1), "AddressSanitizer: SEGV");
#else
      EXPECT_EXIT(fault(), ::testing::KilledBySignal(SIGSEGV), "");
#endif
    }
  }
}
}  // namespace
