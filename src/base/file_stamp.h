#pragma once
// What stood at a path at one moment, to tell afterwards whether a child created or
// rewrote the file there (an older file that the child never opened is left alone).

#include <sys/types.h>

#include <ctime>
#include <string>

namespace recmux {

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};  // content changed
  timespec changed{};   // content or status changed; a truncation sets it, nothing can set it back
};

// What stands at `path` now; links are followed, as the writer follows them.
FileStamp StampOf(const std::string& path);

// True when a file stands at `path` now and it is not the one `before` recorded as it
// was: created since, or replaced, truncated or written to.
bool ChangedSince(const std::string& path, const FileStamp& before);

}  // namespace recmux
