#pragma once

#include <string>

namespace recmux {

// The system's text for `err` with its first letter lowered: "no such file or directory".
std::string ErrnoText(int err);

// "OP PATH: " + ErrnoText(err), the message of a failed file system call.
std::string PathError(const std::string& op, const std::string& path, int err);

}  // namespace recmux
