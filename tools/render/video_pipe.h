#pragma once
// Frames to an MP4 through ffmpeg: raw RGB frames go down a pipe into ffmpeg's standard
// input, and ffmpeg encodes them (H.264) and muxes the song in (AAC). ffmpeg is started
// directly, without a shell, so paths need no quoting.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"

struct VideoPipe {
  ChildProcess* encoder = nullptr;
};

// The ffmpeg that a search of PATH finds, or "" when there is none.
inline std::string findFfmpeg() { return findProgramOnPath("ffmpeg"); }

// Starts ffmpeg on a width x height stream of RGB frames, bottom row first as GL reads them
// (ffmpeg's flip only turns its row order round), at `fps`, cut to `seconds`, with the song's
// audio from its start: both streams begin at 0. False when it cannot be started.
inline bool startVideoPipe(VideoPipe& video, const std::string& ffmpeg, const std::string& outPath,
                           const std::string& songPath, int width, int height, int fps, double seconds) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string rate = std::to_string(fps);
  std::string length = std::to_string(seconds);
  std::vector<std::string> args = {
      ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size, "-framerate", rate, "-i", "pipe:0",
      "-i", songPath,
      "-map", "0:v:0", "-map", "1:a:0", "-vf", "vflip",
      // The encoder takes more of the two cores than the drawing: "superfast" costs two thirds of
      // "veryfast" for the same quality (41 dB against the drawn frames, the file half as large
      // again), and a video site encodes its own copies anyway. "ultrafast" is cheaper still but
      // makes a repeated frame shimmer.
      "-c:v", "libx264", "-preset", "superfast", "-crf", "20", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "160k",
      "-t", length, "-movflags", "+faststart", outPath};
  video.encoder = startWithInputPipe(args);
  return video.encoder != nullptr;
}

inline bool writeVideoFrame(VideoPipe& video, const uint8_t* bytes, size_t size) {
  return writeToChild(video.encoder, bytes, size);
}

// Closes the stream and waits for ffmpeg; true when it finished the file without error.
inline bool finishVideoPipe(VideoPipe& video) {
  bool finished = finishChild(video.encoder);
  video.encoder = nullptr;
  return finished;
}
