/*
 * Builds the text that lets ffmpeg read many files as one input: each path becomes an escaped
 * line, the lines go into one file, and a URL points at that file. Callers check paths with
 * RunnablePath first, as nothing here rejects a bad one.
 */
#include "ffmpeg/run_list.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "base/write_all.h"

namespace recmux {

namespace {

// Descriptors ffmpeg holds besides a run's files: standard streams, the output, the list,
// its report pipe, with room to spare.
constexpr size_t kFfmpegOwnFiles = 32;

bool Plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-';
}

}  // namespace

size_t OpenFileBudget() {
  struct rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  // A soft limit of 1024 leaves 992; the comparison keeps the unsigned subtraction from wrapping.
  return lim.rlim_cur > kFfmpegOwnFiles ? static_cast<size_t>(lim.rlim_cur) - kFfmpegOwnFiles : 0;
}

bool RunnablePath(const std::string& path) {
  // The explicit length 3 keeps the NUL in the search set.
  return path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string RunFileLine(const std::string& path) {
  std::string line = "file:";
  // Worst case: every byte escaped, plus "file:" and the line feed.
  line.reserve(path.size() * 2 + 6);
  for (char c : path) {
    if (!Plain(c)) line += '\\';
    line += c;
  }
  return line + "\n";
}

std::string RunUrl(const std::string& path) { return "concatf:" + path; }

bool WriteRunFile(const std::string& path, const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text += RunFileLine(p);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  return fd.valid() && WriteAll(fd.get(), text);
}

}  // namespace recmux
