/*
 * Turns one stat call into a stamp and later compares a fresh stamp with it field by field.
 */
#include "base/file_stamp.h"

#include <sys/stat.h>

namespace recmux {

namespace {

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  // Any stat failure, not just a missing file, leaves the default stamp with exists false.
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

bool ChangedSince(const std::string& path, const FileStamp& before) {
  const FileStamp now = StampOf(path);
  // A file removed since `before` counts as unchanged.
  if (!now.exists) return false;
  if (!before.exists) return true;
  return now.device != before.device || now.inode != before.inode || now.size != before.size ||
         !Same(now.modified, before.modified) || !Same(now.changed, before.changed);
}

}  // namespace recmux
