#pragma once
// Frames to an MP4 through ffmpeg: raw RGB frames go down a pipe into ffmpeg's standard
// input, and ffmpeg encodes them (H.264) and muxes the song in (AAC). ffmpeg is started
// directly, without a shell, so paths need no quoting.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

struct VideoPipe {
  pid_t encoder = -1;
  int frameFd = -1;  // ffmpeg's standard input
};

// The ffmpeg that a search of PATH finds, or "" when there is none.
inline std::string findFfmpeg() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t from = 0;
  for (;;) {
    size_t end = dirs.find(':', from);
    std::string dir = dirs.substr(from, end == std::string::npos ? std::string::npos : end - from);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/ffmpeg";
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return "";
    from = end + 1;
  }
}

// Starts ffmpeg on a width x height stream of RGB frames, top row first, at `fps`, cut to
// `seconds`, with the song's audio from its start. False when it cannot be started.
inline bool startVideoPipe(VideoPipe& video, const std::string& ffmpeg, const std::string& outPath,
                           const std::string& songPath, int width, int height, int fps, double seconds) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // A dead ffmpeg must show as a failed write, not end this program.
  std::signal(SIGPIPE, SIG_IGN);
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string rate = std::to_string(fps);
  std::string length = std::to_string(seconds);
  std::vector<std::string> args = {
      ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size, "-framerate", rate, "-i", "pipe:0",
      "-i", songPath,
      "-map", "0:v:0", "-map", "1:a:0",
      "-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "160k",
      "-t", length, "-movflags", "+faststart", outPath};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  int failed = posix_spawn(&video.encoder, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (failed) {
    close(fds[1]);
    errno = failed;
    video.encoder = -1;
    return false;
  }
  video.frameFd = fds[1];
  return true;
}

inline bool writeVideoFrame(VideoPipe& video, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t wrote = write(video.frameFd, bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= size_t(wrote);
  }
  return true;
}

// Closes the stream and waits for ffmpeg; true when it finished the file without error.
inline bool finishVideoPipe(VideoPipe& video) {
  if (video.frameFd >= 0) close(video.frameFd);
  video.frameFd = -1;
  if (video.encoder < 0) return false;
  int status = 0;
  while (waitpid(video.encoder, &status, 0) < 0 && errno == EINTR) {
  }
  video.encoder = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
