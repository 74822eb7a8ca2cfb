#include "session/scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/log.h"
#include "session/names.h"
#include "session/playlist.h"

namespace recmux {

namespace {

// Whether the entry `e` of the folder `dir` is a folder itself; links are not followed,
// so a link counts as a file. The entry's type usually comes with the listing.
bool IsFolder(const std::string& dir, const dirent& e) {
  if (e.d_type != DT_UNKNOWN) return e.d_type == DT_DIR;
  struct stat st;
  std::string path = dir + "/" + e.d_name;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Listing {
  std::vector<std::string> playlists;     // names ending in ".m3u8", unsorted
  std::vector<std::string_view> segments;  // names ending in ".ts", unsorted, in the arena
};

// Lists the folder `dir`, collecting playlist and segment names that are not folders; the
// segment names are kept in `arena`.
Error ListFolder(const std::string& dir, RecordArena& arena, Listing* out) {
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
    const bool playlist = IsPlaylistFile(name);
    if (!playlist && !IsSegmentFile(name)) continue;
    if (IsFolder(dir, *e)) continue;
    if (playlist) {
      out->playlists.emplace_back(name);
    } else {
      out->segments.push_back(arena.Keep(name));
    }
  }
}

}  // namespace

Result<ScanResult> loadFile(const Config& cfg) {
  ScanResult out;
  Listing listing;
  if (Error err = ListFolder(cfg.InputPath, *out.arena, &listing))
    return Result<ScanResult>::Fail(*err);
  std::sort(listing.playlists.begin(), listing.playlists.end());  // byte order

  // Sized once for all names, the set is built without growing (slot arrays given up on
  // growth would stay in the arena).
  out.tsSet.reserve(listing.segments.size());
  for (std::string_view name : listing.segments) out.tsSet.insert(name);
  std::vector<std::string_view>().swap(listing.segments);  // give the memory back now
  for (std::string& name : listing.playlists) {
    // A name with a control character would reach the log and the MP4 names raw.
    if (HasControlCharacter(name)) {
      out.leftOut.push_back({name, Format("invalid m3u8 file name : %q", name)});
      LOGF("%s", out.leftOut.back().why);
      continue;
    }
    PlaylistName parts;
    if (!SplitPlaylistName(name, &parts)) {
      out.leftOut.push_back({name, Format("invalid m3u8 file name : %s", name)});
      LOGF("%s", out.leftOut.back().why);
      continue;
    }
    auto m3u8 = std::make_shared<M3u8Content>();
    m3u8->name = std::move(name);
    std::string why;
    if (Error err = ParseM3u8(*m3u8, cfg, *out.arena, &why)) {
      out.leftOut.push_back({m3u8->name, Format("error: %s", *err)});
      LOGF("%s", out.leftOut.back().why);
      if (!why.empty()) LOGF("%s", why);  // the message names neither the playlist nor why
      continue;
    }
    SessionPtr& session = out.sessionMap[parts.sid];
    if (!session) {
      session = std::make_shared<SessionContent>();
      session->sid = std::move(parts.sid);
      session->cname = std::move(parts.cname);
    }
    session->m3u8List.push_back(std::move(m3u8));
  }
  return out;
}

}  // namespace recmux
