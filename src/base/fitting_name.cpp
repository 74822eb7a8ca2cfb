/*
 * Gets a folder's name limit and shortens longer names to a given limit, reserving room for hash
 * and extension before the start gets the rest.
 */
#include "base/fitting_name.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>

namespace recmux {

size_t NameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 on failure or when there is no limit; both end as NAME_MAX.
  return limit > 0 && limit < NAME_MAX ? static_cast<size_t>(limit) : NAME_MAX;
}

std::string FittingName(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3u;
  char tag[18];
  std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(hash));
  std::string ext;
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0 && name.size() - dot <= 9)
    ext = name.substr(dot);
  const size_t fixed = sizeof tag - 1 + ext.size();
  // No room for any of the start: the hash leads, without its "~", and the end is cut if needed.
  if (limit <= fixed) return (std::string(tag + 1) + ext).substr(0, limit);
  // Limit 255 with ".ts" leaves 255 - (17 + 3) = 235 bytes; name[head] exists because name is
  // longer than limit.
  size_t head = limit - fixed;
  // Back to the start of a character: a UTF-8 continuation byte is 10xxxxxx.
  while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xc0) == 0x80) --head;
  return name.substr(0, head) + tag + ext;
}

}  // namespace recmux
