/*
 * Checks that the media tool is there, starts it and words its failures, all through the one path
 * kFfmpeg.
 */
#include "helper/ffmpeg.h"

#include <sys/stat.h>

namespace recmux {

bool FfmpegPresent() {
  struct stat st;
  if (::stat(kFfmpeg.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  // One bit is enough, whoever owns the file: mode 0001 passes, though the start may still be
  // refused.
  return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

ProcessResult RunFfmpeg(const std::vector<std::string>& args, StderrMode stderrMode) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(kFfmpeg);
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions opts;
  opts.stderrMode = stderrMode;
  return RunProcess(argv, opts);
}

std::string FfmpegReason(const ProcessResult& result) { return result.Reason(kFfmpeg); }

}  // namespace recmux
