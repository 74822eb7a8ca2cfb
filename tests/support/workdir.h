#pragma once
// Test support: running a test inside a folder, for code that uses the working folder
// (the media operations run "./ffmpeg").

#include <string>

namespace recmux::testing {

// Makes `dir` the process's working folder while alive and restores the previous one
// when it goes. Aborts the test program when either change fails.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::string previous_;
};

}  // namespace recmux::testing
