#pragma once
// File names made from recorded ones that always fit the file system's limit on a name.

#include <cstddef>
#include <string>

namespace recmux {

// The longest file name that `folder`'s file system takes, in bytes: what it says, at most
// 255 (NAME_MAX), and 255 when it says nothing.
size_t NameLimit(const std::string& folder);

// `name` when it is at most `limit` bytes long; else a shorter name made from it: its
// start, cut at a character boundary, then "~" and 16 hexadecimal digits of a hash of the
// whole name (so that two long names alike at the start stay apart), then its extension
// (up to 8 bytes after the last "."), so that the tool still tells the format by it.
std::string FittingName(const std::string& name, size_t limit);

}  // namespace recmux
