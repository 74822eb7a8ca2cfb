#pragma once
// Test support: a fixture for the media operations. Each test runs inside its own
// temporary working folder (where "./ffmpeg" is looked up) holding the input folder
// "in/", the output folder "out/" and the run's work folder "work/", with settings of its
// own naming the first two, a ledger of its own for the files the operations make in the
// third, and the log captured.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "ffmpeg/ffmpeg_media.h"
#include "session/made_files.h"
#include "session/records.h"
#include "support/testutil.h"
#include "support/workdir.h"

namespace recmux::testing {

class WorkFolderTest : public ::testing::Test {
 protected:
  WorkFolderTest() {
    for (const char* d : {"in", "out", "work"}) ::mkdir((dir / d).c_str(), 0755);
    cfg.InputPath = "in/";
    cfg.OutputPath = "out/";
  }

  // The media tool made with the settings of `cfg` as they are now.
  FfmpegMedia Media(ProgressLine* progress = nullptr) const {
    return FfmpegMedia({cfg.InputPath, cfg.OutputPath, cfg.DisableTranscoding}, progress);
  }

  // The captured log lines without their date, time and source position.
  std::vector<std::string> LogMessages() const { return testing::LogMessages(log); }

  // Starts one case of a table afresh: a new working folder holding in/, out/ and work/, which
  // stays the working folder until the next call or the end of the test, an empty log and
  // an empty ledger. Returns the folder's path.
  const std::string& FreshFolder() {
    caseCwd_.reset();  // back in `dir` before the last case's folder goes
    caseDir_.emplace();
    for (const char* d : {"in", "out", "work"}) ::mkdir((*caseDir_ / d).c_str(), 0755);
    caseCwd_.emplace(caseDir_->path());
    log.clear();
    files = MadeFiles("work/");
    return caseDir_->path();
  }

  TempDir dir;
  Config cfg;  // the settings handed to the operation under test
  MadeFiles files{"work/"};  // the session's ledger handed to it
  std::string log;

 private:
  ScopedWorkingDir cwd_{dir.path()};
  LogCapture capture_{&log};
  // Declared after cwd_: the case's working folder is left before the test's is.
  std::optional<TempDir> caseDir_;
  std::optional<ScopedWorkingDir> caseCwd_;
};

}  // namespace recmux::testing
