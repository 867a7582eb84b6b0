// A library whose constructor never returns. The loader runs constructors inside dlopen with
// its own lock held, so while a thread loads this library no other thread can ask the loader
// anything. The constructor says it has begun on the descriptor VRK_HELD_LOADER_FD names.
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void holdTheLoader() {
  const char* said = std::getenv("VRK_HELD_LOADER_FD");
  if (!said) return;
  const char begun = 1;
  if (write(std::atoi(said), &begun, 1) != 1) return;
  for (;;) pause();
}
