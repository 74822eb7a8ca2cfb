#pragma once
// Test support: a fixture for the media operations. Each test runs inside its own
// temporary working folder (where "./ffmpeg" is looked up) holding the input folder
// "in/" and the output folder "out/", with settings of its own naming them, the
// pending-deletion list reset and the log captured.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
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

  // Starts one case of a table afresh: a new working folder holding in/ and out/, which
  // stays the working folder until the next call or the end of the test, an empty log and
  // an empty pending-deletion list. Returns the folder's path.
  const std::string& FreshFolder() {
    caseCwd_.reset();  // back in `dir` before the last case's folder goes
    caseDir_.emplace();
    ::mkdir((*caseDir_ / "in").c_str(), 0755);
    ::mkdir((*caseDir_ / "out").c_str(), 0755);
    caseCwd_.emplace(caseDir_->path());
    log.clear();
    waitToDel.clear();
    return caseDir_->path();
  }

  TempDir dir;
  Config cfg;  // the settings handed to the operation under test
  std::string log;

 private:
  ScopedWorkingDir cwd_{dir.path()};
  LogCapture capture_{&log};
  std::vector<std::string> savedWaitToDel_;
  // Declared after cwd_: the case's working folder is left before the test's is.
  std::optional<TempDir> caseDir_;
  std::optional<ScopedWorkingDir> caseCwd_;
};

}  // namespace recmux::testing
