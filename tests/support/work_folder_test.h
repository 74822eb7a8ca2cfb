#pragma once
// Test support: a fixture for the media operations. Each test runs inside its own
// temporary working folder (where "./ffmpeg" is looked up) holding the input folder
// "in/" and the output folder "out/", with the settings and the pending-deletion list
// reset and the log captured.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "session/records.h"
#include "support/testutil.h"
#include "support/workdir.h"

namespace recmux::testing {

class WorkFolderTest : public ::testing::Test {
 protected:
  WorkFolderTest() : savedConfig_(config), savedWaitToDel_(waitToDel) {
    ::mkdir((dir / "in").c_str(), 0755);
    ::mkdir((dir / "out").c_str(), 0755);
    config = Config{};
    config.InputPath = "in/";
    config.OutputPath = "out/";
    waitToDel.clear();
  }
  ~WorkFolderTest() override {
    config = savedConfig_;
    waitToDel = savedWaitToDel_;
  }

  // The captured log lines without their date, time and source position.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < log.size()) {
      size_t nl = log.find('\n', from);
      if (nl == std::string::npos) nl = log.size();
      std::string line = log.substr(from, nl - from);
      from = nl + 1;
      // "2026/12/15 13:54:35 file.cpp:42: message"
      size_t pos = line.find(": ", 20);
      out.push_back(pos == std::string::npos ? line : line.substr(pos + 2));
    }
    return out;
  }

  TempDir dir;
  std::string log;

 private:
  ScopedWorkingDir cwd_{dir.path()};
  LogCapture capture_{&log};
  Config savedConfig_;
  std::vector<std::string> savedWaitToDel_;
};

}  // namespace recmux::testing
