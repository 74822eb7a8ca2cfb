#pragma once
// The files of a run of continuous segments, for ffmpeg's concatf protocol: a file that
// names them one per line, which ffmpeg then reads as one stream.

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace recmux {

// The protocols a join with runs reads through: its files, and the runs that name them.
inline constexpr char kRunProtocols[] = "file,concatf";

// The most files a run read through the concat list holds. ffmpeg opens every file of a run
// at once, and its concat input costs more for a run the more files the run holds (2 h of
// 1 fps video in 3,600 files: 1.4x ffmpeg's playlist input as one run); runs of this size
// cost no more than the playlist input on 300 and 3,600 files.
inline constexpr size_t kMaxRunFiles = 200;

// The files ffmpeg may hold open at once for a run: the open-file limit it inherits, less
// what it needs besides (its output, the list, the standard streams); 0 when that leaves none.
size_t OpenFileBudget();

// Whether the file at `path` can be named in a run file: a run file is read line by line,
// so a path holding a line break or a NUL cannot be.
bool RunnablePath(const std::string& path);

// The line of a run file that names `path` (from the root, RunnablePath): "file:" and the
// path with a backslash before every byte but letters, digits and "/._-", so that no byte
// of a recorded name is read as a quote, an escape, blank space or a protocol.
std::string RunFileLine(const std::string& path);

// The concatf URL that reads the run file at `path` (from the root).
std::string RunUrl(const std::string& path);

// Writes the run file `path` naming `paths` (each RunnablePath, from the root) in one write;
// false, with errno set, when it cannot.
bool WriteRunFile(const std::string& path, const std::vector<std::string>& paths);

}  // namespace recmux
