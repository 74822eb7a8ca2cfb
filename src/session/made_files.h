#pragma once
// The files one session makes: the session loop owns one ledger per session and hands it
// to the run and to every media operation, which record here each file they write. It
// says what goes when the session ends (its temporaries, deleted one by one as listed)
// and what a stop signal removes: every file lies in the run's work folder, which the
// stop removes whole (session/work_folder.h); the ledger names what of it was this
// session's.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_stamp.h"
#include "base/result.h"

namespace recmux {

// What a clean-up removed, and what it could not ("PATH: REASON"), in the ledger's order.
struct Removal {
  std::vector<std::string> removed;
  std::vector<std::string> failed;
};

class MadeFiles {
 public:
  // A ledger for files made in `folder` (the run's work folder, with its trailing "/").
  explicit MadeFiles(std::string folder = "") : folder_(std::move(folder)) {}

  // Where the session's files are made.
  const std::string& folder() const { return folder_; }

  // A step is about to write `path`: remembers what stands there now, so that a stop
  // removes the file only if the step created or rewrote it (an older file that the step
  // never opened stays).
  void Writing(const std::string& path);

  // `path` is the session's own now, whatever stood there before: a stop removes it.
  void Made(const std::string& path);

  // The finished file `path` (named `name` in messages) stays until the session ends.
  // The same file may be listed again; each listing is deleted in turn.
  void Temporary(const std::string& path, const std::string& name);

  // Forgets what a step recorded for `path` (not its temporaries): the file stays where
  // it is, as a finished MP4 does, or what a failed step leaves behind to show what was
  // asked.
  void Forget(const std::string& path);

  // Deletes `path` now and forgets it; the deletion's error ("remove PATH: REASON").
  Error Remove(const std::string& path);

  // Deletes `path` if the step that wrote it created or rewrote it (or made it), and
  // forgets it; the deletion's error.
  Error RemoveUnfinished(const std::string& path);

  // The names of the temporaries in the order listed (tests).
  std::vector<std::string> Temporaries() const;

  // The end of the session: deletes every temporary in the order listed, logging each
  // failure as "failed delete temp file NAME : remove PATH: REASON", and forgets
  // everything.
  void EndSession();

  // After a stop signal, before the work folder goes: the paths of the temporaries, of the
  // files that the session made and of the files that the interrupted step created or
  // rewrote that are there now, in the order recorded, each once.
  std::vector<std::string> LeftAfterStop() const;

 private:
  enum class Kind { Writing, Made, Temporary };
  struct Entry {
    std::string path;
    std::string name;  // for temporaries: the name in messages
    Kind kind;
    FileStamp before;  // for Writing: what stood at `path` before the step
  };
  // The step's entry for `path` (not a temporary); null when there is none.
  Entry* StepEntry(const std::string& path);

  std::string folder_;
  std::vector<Entry> entries_;
};

// What removing the work folder `work` after a stop removed of `named` (LeftAfterStop):
// those gone after it, and, when it failed, its error ("PATH: REASON").
Removal RemoveAfterStop(const std::string& work, const std::vector<std::string>& named,
                        Error* failure);

// The one log line of a run stopped by `sig`: "stopped by SIGINT, removed [PATH ...]",
// "..., nothing removed", with "; could not remove [PATH: REASON ...]" after a failure.
std::string StopLine(int sig, const Removal& removal);

}  // namespace recmux
