// A library with thread-local data of its own, for loading at run time: the C library then
// gives each thread its block of that data from malloc when the thread first touches it.
struct Pair {
  long first;
  long second;
};
thread_local Pair pair;

extern "C" __attribute__((visibility("default"))) void* threadsPairBlock() { return &pair; }
