#include "platform/file_map.h"

#include "platform/win32/windows_api.h"

namespace {
// The loaders hold a file for the length of one load: a few slots are plenty.
constexpr int fileSlots = 32;

struct FileMapState {
  HANDLE open[fileSlots] = {};
} files;

HANDLE handleOf(int file) { return file >= 0 && file < fileSlots ? files.open[file] : nullptr; }

// A folder, a device or a pipe holds no image: such a name cannot be opened for reading.
int keepIfPlainFile(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return -1;
  }
  for (int slot = 0; slot < fileSlots; ++slot) {
    if (!files.open[slot]) {
      files.open[slot] = handle;
      return slot;
    }
  }
  CloseHandle(handle);
  return -1;
}
}  // namespace

int openFileForReading(const char* path) {
  if (!path) return -1;
  return keepIfPlainFile(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

// wchar_t is UTF-16 here, the system's own form of a name: handed over as it is.
int openFileForReading(const wchar_t* path) {
  if (!path) return -1;
  return keepIfPlainFile(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

void closeFile(int file) {
  HANDLE handle = handleOf(file);
  if (!handle) return;
  CloseHandle(handle);
  files.open[file] = nullptr;
}

// The view keeps the mapping alive, so the mapping's own handle goes at once.
const unsigned char* mapWholeFile(int file, uint64_t* size) {
  HANDLE handle = handleOf(file);
  LARGE_INTEGER length;
  if (!handle || !GetFileSizeEx(handle, &length) || length.QuadPart <= 0) return nullptr;
  if (uint64_t(length.QuadPart) > SIZE_MAX) return nullptr;
  HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return nullptr;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);
  if (!view) return nullptr;
  *size = uint64_t(length.QuadPart);
  return static_cast<const unsigned char*>(view);
}

void unmapFile(const unsigned char* bytes, uint64_t) {
  if (bytes) UnmapViewOfFile(bytes);
}

size_t readFileAt(int file, uint64_t offset, void* destination, size_t count) {
  HANDLE handle = handleOf(file);
  if (!handle) return 0;
  size_t done = 0;
  while (done < count) {
    OVERLAPPED at = {};
    const uint64_t position = offset + done;
    at.Offset = DWORD(position & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(position >> 32);
    const size_t left = count - done;
    const DWORD ask = left > 0x40000000u ? 0x40000000u : DWORD(left);
    DWORD got = 0;
    if (!ReadFile(handle, static_cast<char*>(destination) + done, ask, &got, &at) || got == 0) break;
    done += got;
  }
  return done;
}
