#pragma once
// Test support: a fixture for the media operations. Each test runs inside its own
// temporary working folder (where "./ffmpeg" is looked up) holding the input folder
// "in/" and the output folder "out/", with settings of its own naming them, the
// pending-deletion list reset and the log captured.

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
  WorkFolderTest() : savedWaitToDel_(waitToDel) {
    ::mkdir((dir / "in").c_str(), 0755);
    ::mkdir((dir / "out").c_str(), 0755);
    cfg.InputPath = "in/";
    cfg.OutputPath = "out/";
    waitToDel.clear();
  }
  ~WorkFolderTest() override { waitToDel = savedWaitToDel_; }

  // The captured log lines without their date, time and source position.
  std::vector<std::string> LogMessages() const { return testing::LogMessages(log); }

  TempDir dir;
  Config cfg;  // the settings handed to the operation under test
  std::string log;

 private:
  ScopedWorkingDir cwd_{dir.path()};
  LogCapture capture_{&log};
  std::vector<std::string> savedWaitToDel_;
};

}  // namespace recmux::testing
