/*
 * Puts Win32 behind the platform's process calls: terminal checks, environment setting, path and
 * folder tests, unique folders, CPU time, PATH lookup, and starting a program whose standard input
 * is a pipe. A ChildProcess from startWithInputPipe owns the process handle and the pipe's write
 * end. writeToChild feeds that pipe, and finishChild closes it, waits, frees the struct and
 * reports success only for exit code zero. Windows error codes are turned into errno values where
 * callers read errno.
 */
#include "platform/process.h"

#include "platform/win32/windows_api.h"

#include <io.h>

#include <cerrno>
#include <cstdlib>

struct ChildProcess {
  HANDLE process = nullptr;
  HANDLE input = nullptr;  // the write end of the program's standard input
};

namespace {
bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// One argument as the C runtime's command-line parser reads it back: quoted when it has
// blanks or quotes, with backslashes doubled only where they come before a quote.
void appendQuoted(std::string& line, const std::string& arg) {
  if (!line.empty()) line += ' ';
  // An empty argument must still be quoted as "", or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: for a\"b, one pending backslash plus the quote gives
    // 2*1+1 = 3 backslashes, then the quote, so a\\\"b.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// The program gets its own inheritable copy of one of our standard handles.
HANDLE inheritableCopy(DWORD which) {
  HANDLE ours = GetStdHandle(which);
  HANDLE copy = nullptr;
  // With no standard handle the copy stays null and the program gets none.
  if (ours && ours != INVALID_HANDLE_VALUE)
    DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    default: return EINVAL;
  }
}
}  // namespace

bool streamIsTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)); }

// Both the C runtime's copy of the environment and the system's, which started programs inherit.
void setProcessEnvironment(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
  std::string entry = std::string(name) + "=" + value;
  _putenv(entry.c_str());
}

bool pathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Windows keeps no write bit on folders: the only sure answer is a file made and removed.
bool folderWritable(const std::string& folder) {
  char probe[MAX_PATH];
  // A unique value of 0 makes GetTempFileNameA create the file, which is why it is deleted after.
  if (!isFolder(folder) || !GetTempFileNameA(folder.c_str(), "vrk", 0, probe)) {
    errno = EACCES;
    return false;
  }
  DeleteFileA(probe);
  return true;
}

std::string makeUniqueFolder(const std::string& parent, const std::string& prefix) {
  // parent and prefix are joined with no separator, so parent must end with one.
  const unsigned long seed = GetCurrentProcessId() * 7919ul + GetTickCount();
  for (unsigned long attempt = 0; attempt < 1000; ++attempt) {
    std::string path = parent + prefix + std::to_string((seed + attempt) % 1000000);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    // Only a name clash moves on to the next number; any other error gives up.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

double processCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  // For example, 15,000,000 ticks of kernel plus user time give 1.5 seconds.
  return double(ticks(kernel) + ticks(user)) / 1e7;  // 100 ns ticks
}

std::string findProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t from = 0;
  for (;;) {
    size_t end = dirs.find(';', from);
    std::string dir = dirs.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // Empty entries from ";;" are skipped, and ".exe" is always appended, so name comes without an
    // extension.
    if (!dir.empty()) {
      std::string candidate = dir + "\\" + name + ".exe";
      if (pathExists(candidate) && !isFolder(candidate)) return candidate;
    }
    if (end == std::string::npos) return "";
    from = end + 1;
  }
}

ChildProcess* startWithInputPipe(const std::vector<std::string>& args) {
  if (args.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    errno = EMFILE;
    return nullptr;
  }
  // Were the write end inherited, the program would hold a copy and never see end of input when
  // finishChild closes ours.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);  // only the read end goes across

  std::string line;
  for (const std::string& arg : args) appendQuoted(line, arg);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = inheritableCopy(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritableCopy(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {};
  // args[0] is passed as the application name, so it is not searched on PATH and must be a path.
  const BOOL ok = CreateProcessA(args[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &started);
  // Kept before the CloseHandle calls, which may overwrite the last error.
  const DWORD error = GetLastError();
  // The program now has its own copies, so the parent closes the read end and the duplicated
  // output handles.
  CloseHandle(readEnd);
  if (startup.hStdOutput) CloseHandle(startup.hStdOutput);
  if (startup.hStdError) CloseHandle(startup.hStdError);
  if (!ok) {
    CloseHandle(writeEnd);
    errno = errnoOf(error);
    return nullptr;
  }
  CloseHandle(started.hThread);
  return new ChildProcess{started.hProcess, writeEnd};
}

bool writeToChild(ChildProcess* child, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    // Writes go in pieces of at most 1 MiB so each length fits a DWORD; a write of zero bytes
    // counts as failure so the loop cannot spin.
    const DWORD ask = size > 0x100000u ? 0x100000u : DWORD(size);
    DWORD wrote = 0;
    if (!WriteFile(child->input, at, ask, &wrote, nullptr) || wrote == 0) return false;
    at += wrote;
    size -= wrote;
  }
  return true;
}

bool finishChild(ChildProcess* child) {
  if (!child) return false;
  if (child->input) CloseHandle(child->input);
  // Input is closed first so a program reading to end of input can finish; otherwise the wait
  // could block forever.
  WaitForSingleObject(child->process, INFINITE);
  // Starts at 1 so a failed GetExitCodeProcess reads as failure.
  DWORD code = 1;
  GetExitCodeProcess(child->process, &code);
  CloseHandle(child->process);
  delete child;
  return code == 0;
}
