#pragma once
// The records the run passes around, the one settings instance and the
// pending-deletion list.
//
// Ownership: segment, playlist and session records are held by shared_ptr. The
// segment record in a playlist's tsList and the one in a join list built later are
// the same object, so the presence check's `lost` mark is seen everywhere.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace recmux {

// The run's settings, filled by the option parser and the configuration check.
struct Config {
  std::string InputPath;   // input folder; file names are appended directly
  std::string OutputPath;  // output folder; the MP4 names are appended directly
  bool ConcatM3u8 = false;
  int64_t ConcatStrategy = 0;  // 0: cut overlaps and fill gaps; 1: join as they are
  bool IgnoreNotExist = false;
  bool DisableTranscoding = false;
};

// One media segment.
struct TsContent {
  std::string fileName;  // name in the input folder, as the playlist lists it
  int64_t startAt = 0;   // nanoseconds since 1970-01-01 UTC
  double duration = 0;   // seconds
  bool lost = false;     // the file is not in the input folder
  // Seconds the join gives this entry on the timeline: its "duration" line in the
  // concat list. The playlist's #EXTINF for a segment, the length made for a filler or
  // a cut. 0 (or any value the join refuses) for none: ffmpeg then places the next
  // file by this one's probed length, which is off by the audio's lead or shortfall.
  double listDuration = 0;
};
using TsPtr = std::shared_ptr<TsContent>;


// The header values of one playlist.
struct M3u8Config {
  int8_t Version = 0;
  uint64_t MediaSequence = 0;
  std::string AllowCache;
  bool EndList = false;
  float targetDuration = 0;
};

// One playlist file.
struct M3u8Content {
  std::vector<TsPtr> tsList;
  M3u8Config m3u8Config;
  std::string name;  // bare file name in the input folder
  bool empty = false;
};
using M3u8Ptr = std::shared_ptr<M3u8Content>;

// The stream layout of a session, as probed from one present segment.
struct VedioInfo {
  std::string channel_layout;
  std::string resolution;
  std::string fps;
  std::string sample_rate;
  int64_t streamType = 0;  // 0 audio only, 1 video only, 2 audio and video
};

// One recording session: the playlists that share a session id.
struct SessionContent {
  std::string sid;
  std::string cname;
  std::vector<M3u8Ptr> m3u8List;
  Config* config = nullptr;
  std::shared_ptr<VedioInfo> vedioInfo;  // none until the run's probe succeeds
};
using SessionPtr = std::shared_ptr<SessionContent>;

// One MP4 file made by a join.
struct Mp4Content {
  std::string fileName;  // bare name in the output folder
  int64_t startAt = 0;
  double duration = 0;
};

// What one session run made.
struct SessionOutput {
  std::string sessionID;
  std::vector<Mp4Content> mp4List;
};

// Session id to session; ordered, so runs and logs are repeatable.
using SessionMap = std::map<std::string, SessionPtr>;
// Bare names of the .ts files present in the input folder.
using TsSet = std::unordered_set<std::string>;

// The one settings instance.
extern Config config;
// Bare names of temporary files in the input folder, deleted after each session.
extern std::vector<std::string> waitToDel;

}  // namespace recmux
