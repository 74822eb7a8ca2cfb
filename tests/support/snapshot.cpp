/*
 * Records a folder tree as a sorted map from path to a text describing the entry, then compares
 * two such maps. Walk fills a raw map keyed from the top folder, and TakeSnapshot rewrites those
 * keys relative to the work folder. Differences only compares strings, so a change of kind, mode,
 * content or link target shows up alike.
 */
#include "support/snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/testutil.h"

namespace recmux::testing {

namespace {

// Keeps the permission, setuid, setgid and sticky bits and drops the file type: a regular file's
// 0100644 gives "0644".
std::string Mode(mode_t m) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(m & 07777));
  return buf;
}

void Walk(const std::string& dir, const std::string& rel, Snapshot* out) {
  for (const std::string& name : ListDir(dir)) {
    const std::string path = dir + "/" + name;
    const std::string key = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    // lstat describes a link itself, so Walk does not descend through links and cannot loop on
    // one.
    if (::lstat(path.c_str(), &st) != 0) {
      (*out)[key] = "vanished";
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      // readlink adds no terminating null, so the string is built from the returned length; a
      // failed call gives an empty target.
      ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      (*out)[key] = "link -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      (*out)[key] = "folder " + Mode(st.st_mode);
      Walk(path, key, out);
    } else if (S_ISREG(st.st_mode)) {
      (*out)[key] = "file " + Mode(st.st_mode) + " " + ReadFile(path);
    } else {
      (*out)[key] = "special " + Mode(st.st_mode);  // a named pipe is not read
    }
  }
}

}  // namespace

Snapshot TakeSnapshot(const std::string& top) {
  Snapshot raw, out;
  Walk(top, "", &raw);
  // "work/in/a.ts" becomes "in/a.ts", since substr(5) drops "work/", while a sibling "x" of the
  // work folder becomes "../x".
  for (auto& [key, value] : raw) {
    if (key == "work")
      out["."] = value;
    else if (key.starts_with("work/"))
      out[key.substr(5)] = value;
    else
      out["../" + key] = value;
  }
  return out;
}

std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> diffs;
  std::map<std::string, bool> keys;
  for (const auto& [k, v] : before) keys[k] = true;
  for (const auto& [k, v] : after) keys[k] = true;
  for (const auto& [key, unused] : keys) {
    // The key comes from at least one of the two maps, so when it is missing from `before` it must
    // be in `after`.
    auto b = before.find(key), a = after.find(key);
    if (b == before.end())
      diffs.push_back("made: " + key);
    else if (a == after.end())
      diffs.push_back("removed: " + key);
    else if (a->second != b->second)
      diffs.push_back("changed: " + key);
  }
  return diffs;
}

}  // namespace recmux::testing
