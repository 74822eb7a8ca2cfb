#include "helper/scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "base/errno_text.h"
#include "base/log.h"
#include "session/playlist.h"

namespace recmux {

namespace {

constexpr std::string_view kPlaylistSuffix = ".m3u8";

// Whether the entry `e` of the folder `dir` is a folder itself; links are not followed,
// so a link counts as a file. The entry's type usually comes with the listing.
bool IsFolder(const std::string& dir, const dirent& e) {
  if (e.d_type != DT_UNKNOWN) return e.d_type == DT_DIR;
  struct stat st;
  std::string path = dir + "/" + e.d_name;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Listing {
  std::vector<std::string> playlists;  // names ending in ".m3u8", unsorted
  std::vector<std::string> segments;   // names ending in ".ts", unsorted
};

// Lists the folder `dir`, collecting playlist and segment names that are not folders.
Error ListFolder(const std::string& dir, Listing* out) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return PathError("open", dir, errno);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (!e) {
      if (errno != 0) return PathError("readdir", dir, errno);
      return std::nullopt;
    }
    std::string_view name = e->d_name;
    bool playlist = name.ends_with(kPlaylistSuffix);
    if (!playlist && !name.ends_with(".ts")) continue;
    if (IsFolder(dir, *e)) continue;
    if (playlist) {
      out->playlists.emplace_back(name);
    } else {
      out->segments.emplace_back(name);
    }
  }
}

struct PlaylistName {
  std::string sid;
  std::string cname;
};

// The session id and channel part of a playlist name; false when it has no "_".
bool SplitPlaylistName(std::string_view name, PlaylistName* out) {
  size_t first = name.find('_');
  if (first == std::string_view::npos) return false;
  std::string_view sid;
  size_t prefixLen;
  if (name.starts_with("bak") && first < 8) {
    // A backup: "bakN", "_", session id, "_", channel.
    size_t second = name.find('_', first + 1);
    size_t sidEnd = second == std::string_view::npos ? name.size() : second;
    sid = name.substr(first + 1, sidEnd - first - 1);
    prefixLen = sidEnd + 1;
  } else {
    sid = name.substr(0, first);
    prefixLen = first + 1;
  }
  std::string_view base = name.substr(0, name.size() - kPlaylistSuffix.size());
  // The prefix is the fields before the channel with their "_"; when the base is too
  // short to hold it (a backup name of two fields), the channel is the whole base.
  std::string_view cname = base;
  if (prefixLen <= base.size() && base[prefixLen - 1] == '_') cname = base.substr(prefixLen);
  out->sid.assign(sid);
  out->cname.assign(cname);
  return true;
}

}  // namespace

Result<ScanResult> loadFile(const Config& cfg) {
  Listing listing;
  if (Error err = ListFolder(cfg.InputPath, &listing)) return Result<ScanResult>::Fail(*err);
  std::sort(listing.playlists.begin(), listing.playlists.end());  // byte order

  ScanResult out;
  // Sized once for all names, the set is built without rehashing; the names move in.
  out.tsSet.reserve(listing.segments.size());
  for (std::string& name : listing.segments) out.tsSet.insert(std::move(name));
  std::vector<std::string>().swap(listing.segments);  // give the memory back before reading
  for (std::string& name : listing.playlists) {
    PlaylistName parts;
    if (!SplitPlaylistName(name, &parts)) {
      LOGF("invalid m3u8 file name : %s", name);
      continue;
    }
    auto m3u8 = std::make_shared<M3u8Content>();
    m3u8->name = std::move(name);
    if (Error err = ParseM3u8(*m3u8, cfg)) {
      LOGF("error: %s", *err);
      continue;
    }
    SessionPtr& session = out.sessionMap[parts.sid];
    if (!session) {
      session = std::make_shared<SessionContent>();
      session->sid = std::move(parts.sid);
      session->cname = std::move(parts.cname);
      session->config = &cfg;
    }
    session->m3u8List.push_back(std::move(m3u8));
  }
  return out;
}

}  // namespace recmux
