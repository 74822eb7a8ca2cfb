/*
 * Gives tests their temporary folders, small file operations and log clean-up. Setup steps that
 * fail, such as making the folder or a link, print the reason and abort, while the reading helpers
 * return an empty result instead. LogMessages passes each line through WithWorkFolder, so random
 * folder names do not disturb comparisons.
 */
#include "support/testutil.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace recmux::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X's in place, so templ must be writable and holds the real path
  // afterwards. An empty TMPDIR counts as unset.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/recmux-test-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = templ;
}

TempDir::~TempDir() { RunProcess({"/bin/rm", "-rf", path_}); }

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f) {
    std::perror(path.c_str());
    std::abort();
  }
}

// An unreadable file and an empty one both give "", so a caller that must tell them apart needs
// Exists as well.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  // readdir promises no order; sorting makes results repeatable. A folder that cannot be opened
  // gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

void Symlink(const std::string& target, const std::string& path) {
  if (::symlink(target.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

std::string FindProgram(const std::string& name) {
  // The first folder holding an executable of that name wins.
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string p = std::string(dir) + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

std::string WithWorkFolder(const std::string& text) {
  static const std::regex work(R"(\.recmux-[A-Za-z0-9]{6})");
  return std::regex_replace(text, work, ".recmux-WORK");
}

std::vector<std::string> LogMessages(const std::string& log, const std::string& rawMark) {
  static const std::regex header(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d [^ :]+:\d+: )");
  std::vector<std::string> out;
  size_t from = 0;
  while (from < log.size()) {
    size_t nl = log.find('\n', from);
    // A last line without a newline runs to the end of the log; `from` then passes the size and
    // the loop stops.
    if (nl == std::string::npos) nl = log.size();
    const std::string line = log.substr(from, nl - from);
    from = nl + 1;
    std::smatch m;
    // The header "2026/12/15 10:00:00 a.go:12: " is cut off, leaving the text after it as
    // m.suffix().
    if (std::regex_search(line, m, header))
      out.push_back(WithWorkFolder(m.suffix()));
    else
      out.push_back(rawMark + WithWorkFolder(line));
  }
  return out;
}

std::string Stamp(int ms) {
  char buf[32];
  // 61005 ms gives minute 01, second 01 and 005 ms, so "20261215100101005". From 3600000 ms on,
  // the minutes would pass 59, as the hour is fixed.
  std::snprintf(buf, sizeof buf, "2026121510%02d%02d%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
  return buf;
}

}  // namespace recmux::testing
