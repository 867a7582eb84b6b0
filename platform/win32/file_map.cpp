#include "platform/file_map.h"

#include "platform/win32/windows_api.h"

namespace {
// The loaders hold a file for the length of one load: a few slots are plenty.
constexpr int fileSlots = 32;

struct FileMapState {
  HANDLE open[fileSlots] = {};
  const char* problem = nullptr;  // see fileProblem; the loaders run on one thread
} files;

// A name that leads nowhere is a missing file; a few refusals are named in the C library's own
// words, as on POSIX, and any other by its code.
const char* problemOf(DWORD error) {
  static char other[32];
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return nullptr;
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_SHARING_VIOLATION: return "The file is in use by another program";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT: return "Cannot allocate memory";
    default: wsprintfA(other, "Windows error %lu", error); return other;
  }
}

HANDLE handleOf(int file) { return file >= 0 && file < fileSlots ? files.open[file] : nullptr; }

// A folder, a device or a pipe holds no image: such a name cannot be opened for reading.
// A folder is refused as access denied: it is no file to read, as a missing one.
int keepIfPlainFile(HANDLE handle, DWORD error, DWORD attributes) {
  files.problem = nullptr;
  if (handle == INVALID_HANDLE_VALUE) {
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      files.problem = problemOf(error);
    return -1;
  }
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
  files.problem = nullptr;
  if (!path) return -1;
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return keepIfPlainFile(handle, 0, 0);
  const DWORD error = GetLastError();
  return keepIfPlainFile(handle, error, GetFileAttributesA(path));
}

// wchar_t is UTF-16 here, the system's own form of a name: handed over as it is.
int openFileForReading(const wchar_t* path) {
  files.problem = nullptr;
  if (!path) return -1;
  HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return keepIfPlainFile(handle, 0, 0);
  const DWORD error = GetLastError();
  return keepIfPlainFile(handle, error, GetFileAttributesW(path));
}

const char* fileProblem() { return files.problem; }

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
  files.problem = nullptr;
  HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    files.problem = problemOf(GetLastError());
    return nullptr;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  const DWORD error = GetLastError();
  CloseHandle(mapping);
  if (!view) {
    files.problem = problemOf(error);
    return nullptr;
  }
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
