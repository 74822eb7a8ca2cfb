#pragma once
// The records the run passes around.
//
// Ownership: segment, playlist and session records are held by shared_ptr. The
// segment record in a playlist's tsList and the one in a join list built later are
// the same object, so the presence check's `lost` mark is seen everywhere. The segment
// records of the folder scan and their names live in one arena (session/record_arena.h)
// that each of their TsPtrs keeps alive; fillers and cut segments are records of their
// own (MakeTs). Either kind fits the same lists.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/view_set.h"
#include "formats/streams.h"

namespace recmux {

// The run's settings. The entry point owns the one instance: the option parser and the
// configuration check fill it; the session loop and the session run read it. The media
// tool is made once with the settings it needs (ffmpeg/ffmpeg_media.h) and never sees it.
struct Config {
  std::string InputPath;   // input folder; file names are appended directly
  std::string OutputPath;  // output folder; the MP4 names are appended directly
  bool ConcatM3u8 = false;
  int64_t ConcatStrategy = 0;  // 0: cut overlaps and fill gaps; 1: join as they are
  bool IgnoreNotExist = false;
  bool DisableTranscoding = false;
};

// Why a segment record is taken for lost: its file is missing from the input folder, it is
// there but cannot be joined (empty, a dangling link, no regular file), ffmpeg could not
// read it in a join, or it carries other streams than its recording. Set by MarkLost only.
enum class LostReason : uint8_t { None, Missing, Unusable, Unreadable, Refused };

// One media segment.
struct TsContent {
  // Name in the input folder, as the playlist lists it. The bytes belong to whoever made
  // the record (the scan's arena, or MakeTs) and live as long as the record's TsPtr does;
  // a TsContent copied out of its TsPtr must not outlive it.
  std::string_view fileName;
  int64_t startAt = 0;   // nanoseconds since 1970-01-01 UTC
  double duration = 0;   // seconds
  bool lost = false;     // the file is not to be joined; lostAs says why
  bool made = false;     // a file the tool made in its work folder (a filler, a cut piece)
  bool filler = false;   // of the made files, a filler (its seconds count as filled)
  LostReason lostAs = LostReason::None;
  // The #EXTINF is a whole number that the names could not confirm (the last segment of
  // a playlist, one before a hole): a rounding writer's, it may be off by half a second.
  bool rounded = false;
  // Seconds the join gives this entry on the timeline: its "duration" line in the
  // concat list. The playlist's #EXTINF for a segment, the length made for a filler or
  // a cut. 0 (or any value the join refuses) for none: ffmpeg then places the next
  // file by this one's probed length, which is off by the audio's lead or shortfall.
  double listDuration = 0;
  // The 90 kHz time stamp the segment's own clock starts at (its first video PTS, audio
  // when it has no video), read with its tables; -1 when not read. The join reads
  // segments whose clocks continue each other as one stream.
  int64_t clockStart = -1;
};
using TsPtr = std::shared_ptr<TsContent>;

// Takes `ts` for lost for `why` (not None); the first reason given stays.
void MarkLost(TsContent& ts, LostReason why);

// Whether the join can give an entry `seconds` on the timeline (a "duration" line of the
// concat list): a finite length above 0 that prints as more than 0.000000 (ffmpeg reads
// six decimals), and at most a day, which no segment, cut or filler is longer than.
bool ListedLength(double seconds);

// A segment record that holds its own copy of `fileName` (fillers, cut segments, tests);
// listDuration stays 0.
TsPtr MakeTs(std::string_view fileName, int64_t startAt = 0, double duration = 0,
             bool lost = false);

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
  // Nanoseconds by which every name would read later, when all of them lie in an hour
  // that a clock change repeats and they alone cannot tell which pass it is (they are
  // read as the first); 0 otherwise. The session's other playlists decide.
  int64_t repeatedHour = 0;
};
using M3u8Ptr = std::shared_ptr<M3u8Content>;

// The stream layout of a session, as probed from one present segment.
struct VedioInfo {
  std::string channel_layout;
  std::string resolution;
  std::string fps;
  std::string sample_rate;
  StreamSet streams;  // which streams the probe saw
  // 0 audio only, 1 video only, 2 audio and video, as the streams say.
  int64_t streamType() const { return streams.streamType(); }
  // What the fillers must be made of to join with the segments: the codecs as ffmpeg
  // names them ("h264", "hevc", "aac", "ac3", ...), the video's profile as the probe shows
  // it ("High", "Constrained Baseline"; may be empty) and its pixel format ("yuv420p").
  // Each has an initializer so that a layout written as its first five fields stays whole.
  std::string videoCodec = {};
  std::string videoProfile = {};
  std::string pixelFormat = {};
  std::string audioCodec = {};

  bool operator==(const VedioInfo&) const = default;
};

// One recording session: the playlists that share a session id.
struct SessionContent {
  std::string sid;
  std::string cname;
  std::vector<M3u8Ptr> m3u8List;
  std::shared_ptr<VedioInfo> vedioInfo;  // none until the run's probe succeeds
};
using SessionPtr = std::shared_ptr<SessionContent>;

// The session's stream layout; while the probe has stored none, an empty one (no values,
// stream type 0: audio only).
const VedioInfo& LayoutOf(const SessionContent& session);

// Whether files of the layouts `a` and `b` can be copied into one MP4: the same streams
// as far as a join carries them (StreamSet::Joined), codecs, frame size, rate and pixel format, sample rate and channel layout.
bool SameShape(const VedioInfo& a, const VedioInfo& b);

// The shape of `info` in words: "h264 640x360 25 fps yuv420p, aac 48000 Hz stereo".
std::string ShapeText(const VedioInfo& info);

// How many of the lost segments of an MP4 a filler stands for, by why they were lost.
struct FilledCounts {
  int64_t lost = 0;        // missing or unusable in the input folder (LostReason Missing, Unusable)
  int64_t unreadable = 0;  // ffmpeg could not read them in the join
  int64_t refused = 0;     // they carry other streams than their recording

  bool operator==(const FilledCounts&) const = default;
};

// One MP4 file a join made, or tried to make.
struct Mp4Content {
  std::string fileName;  // bare name in the output folder
  int64_t startAt = 0;
  double duration = 0;   // every entry's duration, lost or not
  // What the MP4 was to be and what came of it; each has an initializer so that a record
  // written as its first three fields stays whole.
  double planned = {};                 // seconds it must last (the join's plan)
  std::optional<double> measured = {};  // seconds its movie header says, when read
  double filledSeconds = {};           // seconds of filler in it (lost stretches and gaps)
  FilledCounts filled = {};            // the lost segments its fillers stand for
};

// What kind of thing failed.
enum class FailureKind {
  Playlists,    // the playlists could not be put in order ("invalid m3u8 file", "missing m3u8 file")
  OddSegment,   // a segment carries other streams than its recording
  Probe,        // the stream probe
  Filler,       // a filler could not be made, or was refused for its length
  NothingToJoin,  // an empty join list
  JoinList,     // the join's list or links could not be written
  Tool,         // ffmpeg is missing, could not run, or failed
  Unreadable,   // ffmpeg could not read some of the files
  NotWhole,     // the MP4 has no movie header
  Length,       // the MP4 is not as long as planned
  Output,       // the finished MP4 could not take its name
};

// Why something failed: its kind, the message as logged, and the files it names
// (segments, a playlist, a filler, the probed path); none when it names none.
struct Failure {
  FailureKind kind = FailureKind::Tool;
  std::string message;
  std::vector<std::string> names = {};
};

// The kind as a word: "playlists", "odd_segment", "probe", ...
const char* FailureKindName(FailureKind kind);

// An MP4 whose join failed: what it was to be, and why.
struct FailedMp4 {
  Mp4Content mp4;
  Failure why;
};

// What one session run made, and the MP4s it could not make.
struct SessionOutput {
  std::string sessionID;
  std::vector<Mp4Content> mp4List;  // made whole, in the order made
  std::vector<FailedMp4> failed = {};  // failed joins, in the order tried
};

// Session id to session; ordered, so runs and logs are repeatable.
using SessionMap = std::map<std::string, SessionPtr>;
// Bare names of the .ts files present in the input folder, as views. The scan's set and
// the names it views live in the scan's arena.
using TsSet = ViewSet;

}  // namespace recmux
