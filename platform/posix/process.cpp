/*
 * POSIX versions of the process and file helpers: thin wrappers over access, mkdtemp and
 * getrusage, a PATH search, and a child program whose standard input is a pipe. A child is used in
 * a fixed order: startWithInputPipe, then writeToChild any number of times, then finishChild
 * exactly once. finishChild closes the pipe, waits for the program and frees the handle.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

struct ChildProcess {
  pid_t pid = -1;
  int inputFd = -1;  // the write end of the program's standard input
};

bool streamIsTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)); }

void setProcessEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

bool pathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool folderWritable(const std::string& folder) { return access(folder.c_str(), W_OK) == 0; }

std::string makeUniqueFolder(const std::string& parent, const std::string& prefix) {
  // mkdtemp rewrites the six X's in place, so on success the pattern is the new folder's name:
  // parent "/tmp/" and prefix "run-" give "/tmp/run-" followed by six unique characters.
  std::string pattern = parent + prefix + "XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

double processCpuSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds are summed apart: 1 s 600000 us of user time and 500000 us of system
  // time give 1 + 1.1 = 2.1.
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string findProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t from = 0;
  for (;;) {
    size_t end = dirs.find(':', from);
    std::string dir = dirs.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // An empty PATH entry (as in "a::b", or an unset PATH) stands for the current folder.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return "";
    from = end + 1;
  }
}

// Started directly, without a shell, so arguments need no quoting.
ChildProcess* startWithInputPipe(const std::vector<std::string>& args) {
  int fds[2];
  if (args.empty() || pipe(fds) != 0) return nullptr;
  // A program that dies must show as a failed write, not end this one.
  std::signal(SIGPIPE, SIG_IGN);
  // The copies give argv the non-const char pointers that posix_spawn takes.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads the pipe as its stdin and closes both original ends, so only the parent holds
  // the write end and closing it ends the child's input.
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the read end closed here too, writes to a child that has exited fail instead of blocking.
  close(fds[0]);
  if (failed) {
    close(fds[1]);
    // posix_spawn returns its error rather than setting errno.
    errno = failed;
    return nullptr;
  }
  return new ChildProcess{pid, fds[1]};
}

bool writeToChild(ChildProcess* child, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t wrote = write(child->inputFd, at, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    size -= size_t(wrote);
  }
  return true;
}

bool finishChild(ChildProcess* child) {
  if (!child) return false;
  // Closing the write end gives the program end of input, so it can finish before waitpid.
  if (child->inputFd >= 0) close(child->inputFd);
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  delete child;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
