#include "session/made_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/log.h"
#include "base/stop_signal.h"
#include "session/work_folder.h"

namespace recmux {

namespace {

// Deletes `path`; the error "remove PATH: REASON" when that fails.
Error Unlink(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::nullopt;
  return PathError("remove", path, errno);
}

// Whether something stands at `path` (a link is not followed).
bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

MadeFiles::Entry* MadeFiles::StepEntry(const std::string& path) {
  // The latest one: a name written again after a failure is the step's new entry.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->path == path && it->kind != Kind::Temporary) return &*it;
  return nullptr;
}

void MadeFiles::Writing(const std::string& path) {
  // The stamp has to be taken before the step opens the file; taken later it would describe the
  // step's own output, and a partial file would pass for an older one.
  entries_.push_back({path, "", Kind::Writing, StampOf(path)});
}

void MadeFiles::Made(const std::string& path) {
  if (Entry* e = StepEntry(path)) {
    e->kind = Kind::Made;
    return;
  }
  entries_.push_back({path, "", Kind::Made, {}});
}

void MadeFiles::Temporary(const std::string& path, const std::string& name) {
  // A step's file that becomes a temporary keeps its place in the order.
  if (Entry* e = StepEntry(path)) {
    e->kind = Kind::Temporary;
    e->name = name;
    return;
  }
  entries_.push_back({path, name, Kind::Temporary, {}});
}

void MadeFiles::Forget(const std::string& path) {
  // Drops every step entry for the path, so repeated Writing calls leave none behind.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.path == path && e.kind != Kind::Temporary; }),
                 entries_.end());
}

Error MadeFiles::Remove(const std::string& path) {
  Forget(path);
  return Unlink(path);
}

Error MadeFiles::RemoveUnfinished(const std::string& path) {
  const Entry* e = StepEntry(path);
  // Decided before Forget, which erases the entry that e points to. A path without a step entry is
  // not ours and stays on disk.
  const bool ours = e && (e->kind == Kind::Made || ChangedSince(path, e->before));
  Forget(path);
  return ours ? Unlink(path) : std::nullopt;
}

std::vector<std::string> MadeFiles::Temporaries() const {
  std::vector<std::string> names;
  for (const Entry& e : entries_)
    if (e.kind == Kind::Temporary) names.push_back(e.name);
  return names;
}

void MadeFiles::EndSession() {
  for (const Entry& e : entries_) {
    if (e.kind != Kind::Temporary) continue;
    // A failed deletion is logged and the loop goes on, so one stuck file does not keep the later
    // ones.
    if (Error err = Unlink(e.path)) LOGF("failed delete temp file %s : %v\n", e.name, *err);
  }
  entries_.clear();
}

std::vector<std::string> MadeFiles::LeftAfterStop() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) {
    if (e.kind == Kind::Writing && !ChangedSince(e.path, e.before)) continue;
    if (!Present(e.path)) continue;  // a file never made, or already gone
    if (std::find(out.begin(), out.end(), e.path) == out.end()) out.push_back(e.path);
  }
  return out;
}

Removal RemoveAfterStop(const std::string& work, const std::vector<std::string>& named,
                        Error* failure) {
  Removal out;
  if (!work.empty()) *failure = RemoveWorkFolder(work);
  for (const std::string& path : named)
    if (!Present(path)) out.removed.push_back(path);
  if (*failure) {
    const std::string prefix = "remove ";
    const std::string& why = **failure;
    out.failed.push_back(why.starts_with(prefix) ? why.substr(prefix.size()) : why);
  }
  return out;
}

std::string StopLine(int sig, const Removal& removal) {
  std::string line = Format("stopped by %s, ", StopSignalName(sig));
  line += removal.removed.empty() ? "nothing removed" : Format("removed %v", removal.removed);
  if (!removal.failed.empty()) line += Format("; could not remove %v", removal.failed);
  return line;
}

}  // namespace recmux
