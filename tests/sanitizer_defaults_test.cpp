// The test programs' sanitizer settings (sanitizer_defaults.cpp) against the leak check's
// fault that once failed passing tests at random: a thread-local block of a library loaded at
// run time that lands 16 bytes into a page is taken for an old C library's block with a header,
// the words before it are read as a range to scan, and the scan dies on its way out of the
// program ("Tracer caught signal 11"). Where the block lands depends on what the program
// allocated before, so the fault came and went with the machine; here it is placed there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#ifndef VRK_TLS_BLOCK_MODULE
#error "VRK_TLS_BLOCK_MODULE names the library with thread-local data"
#endif

namespace {
constexpr std::uintptr_t pageSize = 4096;
constexpr std::size_t blockSize = 16;  // the module's Pair
constexpr std::uintptr_t chunkSpacing = 32;  // the allocator's spacing of 16-byte blocks

std::uintptr_t pageOffset(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % pageSize; }
}  // namespace

// The program's leak check runs at its exit: the test fails there, after its body passed.
TEST(SanitizerDefaults, LeakCheckSurvivesAThreadBlockAtTheFaultyPageOffset) {
  void* module = dlopen(VRK_TLS_BLOCK_MODULE, RTLD_NOW);
  ASSERT_NE(module, nullptr) << dlerror();
  auto blockOfThisThread = reinterpret_cast<void* (*)()>(dlsym(module, "threadsPairBlock"));
  ASSERT_NE(blockOfThisThread, nullptr) << dlerror();

  // Blocks of one size come in rising order: take them until the next one starts 16 bytes
  // into a page, then let the C library take that one for the thread's block.
  std::vector<void*> taken;
  taken.reserve(pageSize / chunkSpacing + 1);
  while (taken.size() <= pageSize / chunkSpacing) {
    taken.push_back(std::malloc(blockSize));
    if (pageOffset(taken.back()) == pageSize - chunkSpacing + 16) break;
  }
  const void* block = blockOfThisThread();
  for (void* p : taken) std::free(p);
  ASSERT_EQ(pageOffset(block), 16u) << "the thread's block was not placed where the fault lies";
}
