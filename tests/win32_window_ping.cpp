// Asks the top-level window with the given title to answer, as Windows does before it calls a
// window hung (WM_NULL, given up on a window already taken for hung): one ask every INTERVAL
// ms for SECONDS s. Prints how many were answered and the longest answer; status 1 at the
// first ask not answered within a second, 2 when there is no such window.
// Usage: win32_window_ping TITLE SECONDS INTERVAL
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {
double secondsNow() {
  LARGE_INTEGER ticks, perSecond;
  QueryPerformanceCounter(&ticks);
  QueryPerformanceFrequency(&perSecond);
  return double(ticks.QuadPart) / double(perSecond.QuadPart);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: win32_window_ping TITLE SECONDS INTERVAL_MS\n");
    return 2;
  }
  const HWND window = FindWindowA(nullptr, argv[1]);
  if (!window) {
    std::printf("no window named %s\n", argv[1]);
    return 2;
  }
  const double start = secondsNow(), end = start + std::atof(argv[2]);
  double longest = 0;
  int asked = 0;
  while (secondsNow() < end) {
    ++asked;
    const double sent = secondsNow();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) {
      std::printf("ask %d (%.1f s in) was not answered within a second (error %lu)\n", asked, sent - start,
                  GetLastError());
      return 1;
    }
    if (secondsNow() - sent > longest) longest = secondsNow() - sent;
    Sleep(DWORD(std::atoi(argv[3])));
  }
  std::printf("%d asks answered, the longest in %.0f ms\n", asked, longest * 1000);
  return 0;
}
