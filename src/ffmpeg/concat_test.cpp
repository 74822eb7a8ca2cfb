#include "ffmpeg/ffmpeg_media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "support/fake_ffmpeg.h"
#include "support/testutil.h"
#include "support/tool_runs.h"
#include "support/work_folder_test.h"

namespace recmux {
namespace {

// The working folder's path.
std::string Cwd() {
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? cwd : "";
}

using testing::ConcatList;
using testing::Exists;
using testing::FakeFfmpeg;
using testing::FakeMp4;
using testing::ReadFile;
using Args = std::vector<std::string>;

// The lines after a later file's line that spare it a full probe.
const std::string kProbeOptions = "option codec_whitelist none\noption seekable 0\n";

// A file to join: a segment of in/, or a file of the work folder ("work/" in front), and
// its length on the timeline.
// `clock`: where its recording's clock starts, in seconds of the 90 kHz clock (-1: unknown).
struct Entry {
  Entry(const char* n, double s = 0, double clock = -1) : name(n), seconds(s), clock(clock) {}
  Entry(std::string n, double s = 0, double clock = -1) : name(std::move(n)), seconds(s), clock(clock) {}
  std::string name;
  double seconds;
  double clock;
};

class ConcatTest : public testing::WorkFolderTest {
 protected:
  // Joins `entries` into `mp4`, planned as long as their listed lengths (2 s for an entry
  // without one), give or take half a second.
  Status Join(const std::vector<Entry>& entries, const std::string& mp4 = "m.mp4") {
    JoinPlan plan{{}, 0, 0.5, conform, "s1"};
    for (const Entry& e : entries) {
      const bool made = e.name.starts_with("work/");
      const std::string name = made ? e.name.substr(5) : e.name;
      plan.entries.push_back({name, made ? e.name : "in/" + e.name, e.seconds,
                              e.clock < 0 ? -1 : std::llround(e.clock * 90000)});
      plan.seconds += ListedLength(e.seconds) ? e.seconds : 2;
    }
    JoinCheck check;
    Status joined = Media(progress).concatTs(plan, mp4, layout, files, &check);
    unreadable = check.unreadable;
    return joined;
  }
  // The join's arguments for `mp4` with `codecs`: the list and the MP4 lie in the work
  // folder until the MP4 is checked.
  static Args JoinArgs(const std::string& mp4, const Args& codecs = {"-c:a", "aac", "-c:v", "libx264"}) {
    Args args = {"-y", "-f", "concat", "-safe", "0", "-i", "work/tmp_" + mp4 + ".txt"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back("work/" + mp4);
    return args;
  }

  VedioInfo layout{"mono", "640x360", "15", "48000", kAudioAndVideo};
  bool conform = false;  // the plan's
  std::vector<size_t> unreadable;
  ProgressLine* progress = nullptr;
};

// The list names each entry's file from the root; the list and the MP4 are written in the
// work folder, which the MP4 leaves for the output folder once checked.
TEST_F(ConcatTest, WritesTheListJoinsItAndRenamesTheCheckedMp4) {
  FakeFfmpeg fake(dir.path());
  testing::WriteFile("work/tmp_s1_4.00.ts", "filler");
  ASSERT_TRUE(Join({{"work/tmp_s1_4.00.ts", 4.004}, {"C.ts", 0}}, "x_0.mp4").ok());

  EXPECT_EQ(fake.Calls(), std::vector<Args>{JoinArgs("x_0.mp4")});
  EXPECT_EQ(LogMessages(), Args{"ffmpeg " + JoinList(JoinArgs("x_0.mp4"))});
  // As the fake shows it: each link as what it points to, less the working folder.
  EXPECT_EQ(fake.ConcatList(1), ConcatList({{"work/tmp_s1_4.00.ts", 4.004}, "in/C.ts"}));
  EXPECT_EQ(testing::ListDir("work"), Args{"tmp_s1_4.00.ts"});  // links and list gone
  EXPECT_EQ(ReadFile("out/x_0.mp4"), FakeMp4(6.004));
  // Nothing for the session to remove: the list is gone and the MP4 is finished.
  EXPECT_EQ(files.LeftAfterStop(), Args{});
}

// What the list holds: each file from the root through the file protocol, quoted, each
// quote written '\'', whatever the recordings are named (quotes, directives, protocols,
// absolute paths, a backslash, a leading hyphen) and whatever the folders' names ("#" and
// "?" would cut a URL's path, a colon would name a protocol). A path with a line break
// cannot be listed.
TEST_F(ConcatTest, ListNamesEveryFileThroughTheFileProtocol) {
  FakeFfmpeg fake(FreshFolder());
  const std::string odd = "work/a#b?c:d 'e'|\\f/";
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  files = MadeFiles(odd);
  const std::vector<std::string> names = {"it's.ts", "x.ts' duration 9 file 'y.ts", "http:x.ts",
                                           "/etc/passwd", "-i \\ #?|.ts", "work/" + odd.substr(5) + "f.ts"};
  std::vector<Entry> entries;
  for (const std::string& n : names) entries.push_back({n, 1});
  Status joined = Join(entries);
  ASSERT_TRUE(joined.ok()) << joined.error();
  auto quoted = [](std::string path) {
    for (size_t at = 0; (at = path.find('\'', at)) != std::string::npos; at += 4) path.replace(at, 1, "'\\''");
    return path;
  };
  std::string want;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = names[i].starts_with("work/") ? names[i] : "in/" + names[i];
    want += "file 'file:" + quoted(Cwd() + "/" + path) + "'\n" + (i ? kProbeOptions : "") +
            "duration 1.000000\n";
  }
  EXPECT_EQ(fake.RawConcatList(1), want);
  // Read back as the tool reads it, each entry is its file.
  EXPECT_EQ(fake.ConcatList(1),
            ConcatList({{"in/it's.ts", 1}, {"in/" + names[1], 1}, {"in/http:x.ts", 1},
                        {"in//etc/passwd", 1}, {"in/" + names[4], 1}, {names[5], 1}}));
  // The list and the MP4 in a folder whose name holds a colon reach the tool as files.
  EXPECT_EQ(fake.Calls()[0][6], "file:" + odd + "tmp_m.mp4.txt");
  EXPECT_EQ(fake.Calls()[0].back(), "file:" + odd + "m.mp4");

  const Status refused = Join({{"a\nb.ts", 1}});
  EXPECT_EQ(refused.error(), "cannot list a\nb.ts for the join: its path holds a line break");
  EXPECT_EQ(fake.CallCount(), 1);
}

// No entry at all (every segment lost): the tool is still run, on an empty list.
TEST_F(ConcatTest, NoEntriesJoinAnEmptyList) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Join({}).ok());
  ASSERT_EQ(fake.CallCount(), 1);
  EXPECT_TRUE(fake.HasConcatList(1));
  EXPECT_EQ(fake.ConcatList(1), "");
}

TEST_F(ConcatTest, CodecArguments) {
  const std::string video =
      "scale=640:360:force_original_aspect_ratio=decrease,pad=640:360:(ow-iw)/2:(oh-ih)/2,"
      "setsar=1,fps=15";
  const std::string audio = "aresample=48000,aformat=channel_layouts=mono";
  struct Case {
    int64_t streamType;
    bool copy, conform;
    Args codecs;
  } cases[] = {
      {0, false, false, {"-c:a", "aac"}},
      {1, false, false, {"-c:v", "libx264"}},
      {2, false, false, {"-c:a", "aac", "-c:v", "libx264"}},  // audio first
      {0, true, false, {"-c", "copy"}},
      {1, true, false, {"-c", "copy"}},
      {2, true, false, {"-c", "copy"}},
      // Files of different shapes: re-encoded to the layout's, copied or not; a picture of
      // another aspect keeps its aspect within bars.
      {2, true, true,
       {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", video, "-c:a", "aac", "-af", audio}},
      {2, false, true,
       {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", video, "-c:a", "aac", "-af", audio}},
      {1, true, true, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", video}},
      {0, true, true, {"-c:a", "aac", "-af", audio}},
  };
  FakeFfmpeg fake(dir.path());
  for (const auto& c : cases) {
    layout.streams = c.streamType == 2 ? kAudioAndVideo : c.streamType == 1 ? kVideoOnly : kAudioOnly;
    cfg.DisableTranscoding = c.copy;
    conform = c.conform;
    ASSERT_TRUE(Join({"a.ts"}).ok());
    EXPECT_EQ(fake.Calls().back(), JoinArgs("m.mp4", c.codecs))
        << c.streamType << " copy=" << c.copy << " conform=" << c.conform;
  }
}

// The duration line after each file line: six decimals for a length the join can use,
// none otherwise (ffmpeg then measures the file). The playlist reader, the filler
// generator and the cutter set these lengths; the values they cannot give (NaN, the
// infinities, a length that prints as 0.000000) are tried here.
TEST_F(ConcatTest, DurationLines) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double seconds;
    std::string line;  // after the file line; empty for none
  } cases[] = {
      {"an #EXTINF length", 2.002, "duration 2.002000\n"},
      {"rounded to six decimals", 1.9600000381469727, "duration 1.960000\n"},
      {"a microsecond", 0.000001, "duration 0.000001\n"},
      {"every decimal of a long length", 33.333333, "duration 33.333333\n"},
      {"a day", 86400, "duration 86400.000000\n"},
      {"none set", 0, ""},
      {"prints as 0", 0.0000004, ""},
      {"negative", -2, ""},
      {"above a day", 86400.5, ""},
      {"not a number", std::nan(""), ""},
      {"infinite", inf, ""},
      {"minus infinite", -inf, ""},
  };
  FakeFfmpeg fake(dir.path());
  int call = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(Join({{"a.ts", c.seconds}, {"b.ts", 3}}).ok()) << c.what;
    EXPECT_EQ(fake.ConcatList(++call), "file 'in/a.ts'\n" + c.line + "file 'in/b.ts'\nduration 3.000000\n")
        << c.what;
  }
}

// The later files of a list are probed without decoders and without seeking, but only
// where a duration line gives their length: the first file gives the MP4's stream
// parameters, and a file without a length is measured whole.
TEST_F(ConcatTest, ProbeOptionsOnLaterTimedEntries) {
  FakeFfmpeg fake(dir.path());
  ASSERT_TRUE(Join({{"a.ts", 2}, {"b.ts", 0}, {"c.ts", 3}}).ok());
  const std::string in = "file:" + Cwd() + "/in/";
  EXPECT_EQ(fake.RawConcatList(1), "file '" + in + "a.ts'\nduration 2.000000\n"
                                   "file '" + in + "b.ts'\n"
                                   "file '" + in + "c.ts'\n" + kProbeOptions +
                                   "duration 3.000000\n");
}

// Segments whose clocks continue each other are read as one stream: a join that is one
// run reads its run file directly; otherwise each run is one entry of the list, named by
// its run file, with the run's summed length. Fillers and segments off the clock stand
// alone. The run files go with the join.
TEST_F(ConcatTest, ContinuousSegmentsAreReadAsOneStream) {
  FakeFfmpeg fake(dir.path());
  const std::string work = Cwd() + "/work/";
  cfg.DisableTranscoding = true;
  ASSERT_TRUE(Join({{"a.ts", 2, 100}, {"b.ts", 2, 102}, {"c.ts", 2, 104}}).ok());
  EXPECT_EQ(fake.Calls().back(), (Args{"-y", "-f", "mpegts", "-protocol_whitelist", "file,concatf", "-i",
                                       "concatf:" + work + "tmp_m.mp4.txt", "-c", "copy", "work/m.mp4"}));
  const std::string in = "file:" + Cwd() + "/in/";
  EXPECT_EQ(fake.RunFiles(1), in + "a.ts\n" + in + "b.ts\n" + in + "c.ts\n");

  // A filler between two runs, a restart (the clock back) and a file without a clock.
  testing::WriteFile("work/tmp_s1_4.00.ts", "filler");
  ASSERT_TRUE(Join({{"a.ts", 2, 100}, {"b.ts", 2, 102}, {"work/tmp_s1_4.00.ts", 4},
                    {"d.ts", 2, 108}, {"e.ts", 2.5, 110}, {"f.ts", 2, 3}, {"g.ts", 2, 5},
                    {"h.ts", 2}})
                  .ok());
  EXPECT_EQ(fake.Calls().back(), (Args{"-y", "-f", "concat", "-safe", "0", "-protocol_whitelist",
                                       "file,concatf", "-i", "work/tmp_m.mp4.txt", "-c", "copy",
                                       "work/m.mp4"}));
  EXPECT_EQ(fake.RawConcatList(2), "file 'concatf:" + work + "tmp_m.mp4_0000.txt'\nduration 4.000000\n"
                                   "file 'file:" + work + "tmp_s1_4.00.ts'\n" + kProbeOptions + "duration 4.000000\n"
                                   "file 'concatf:" + work + "tmp_m.mp4_0001.txt'\n" + kProbeOptions +
                                   "duration 4.500000\n"
                                   "file 'concatf:" + work + "tmp_m.mp4_0002.txt'\n" + kProbeOptions +
                                   "duration 4.000000\n"
                                   "file 'file:" + Cwd() + "/in/h.ts'\n" + kProbeOptions + "duration 2.000000\n");
  EXPECT_EQ(fake.RunFiles(2), in + "a.ts\n" + in + "b.ts\n" + in + "d.ts\n" + in + "e.ts\n" + in +
                                  "f.ts\n" + in + "g.ts\n");
  EXPECT_EQ(testing::ListDir("work"), Args{"tmp_s1_4.00.ts"});
}

// ffmpeg opens every file of a run at once: a join that is one run is read directly only
// when its files fit the open-file limit, and runs read through the list are no longer.
TEST_F(ConcatTest, RunsFitTheOpenFileLimit) {
  struct rlimit was;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  struct rlimit low = was;
  low.rlim_cur = 96;  // 64 files for a run
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    struct rlimit lim;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &lim); }
  } restore{was};
  FakeFfmpeg fake(dir.path());
  std::vector<Entry> entries;
  for (int i = 0; i < 150; ++i) entries.push_back({"s" + std::to_string(i) + ".ts", 2, 2.0 * i});
  ASSERT_TRUE(Join(entries).ok());
  const std::string work = Cwd() + "/work/";
  EXPECT_EQ(fake.RawConcatList(1), "file 'concatf:" + work + "tmp_m.mp4_0000.txt'\nduration 128.000000\n"
                                   "file 'concatf:" + work + "tmp_m.mp4_0001.txt'\n" + kProbeOptions +
                                   "duration 128.000000\n"
                                   "file 'concatf:" + work + "tmp_m.mp4_0002.txt'\n" + kProbeOptions +
                                   "duration 44.000000\n");
}

// ffmpeg names a run it cannot read by its run file, not by the segment: the join is made
// again with every file on its own, so that what cannot be read is named (and, when missing
// segments are to be filled, taken for lost by the caller). So is a run read directly.
TEST_F(ConcatTest, RunThatCannotBeReadIsJoinedAgainFileByFile) {
  {
    FakeFfmpeg fake(FreshFolder());
    const std::string work = Cwd() + "/work/";
    fake.PrintStderr(1, "[concat @ 0x1] Impossible to open 'concatf:" + work + "tmp_m.mp4_0001.txt'\n");
    fake.Unopened(2, 4);
    Status joined = Join({{"a.ts", 2, 0}, {"b.ts", 2, 2}, {"c.ts", 2, 9}, {"d.ts", 2, 11}});
    EXPECT_FALSE(joined.ok());
    EXPECT_EQ(fake.CallCount(), 2);
    EXPECT_EQ(fake.Calls().back(), JoinArgs("m.mp4"));
    EXPECT_EQ(unreadable, std::vector<size_t>{3});
    EXPECT_NE(joined.error().find("ffmpeg could not read [d.ts]"), std::string::npos) << joined.error();
  }
  {
    FakeFfmpeg fake(FreshFolder());
    fake.FailCall(1, 1);
    ASSERT_TRUE(Join({{"a.ts", 2, 0}, {"b.ts", 2, 2}}).ok());
    EXPECT_EQ(fake.CallCount(), 2);
    EXPECT_EQ(fake.Calls().back(), JoinArgs("m.mp4"));
  }
}

// On a terminal the join's line follows ffmpeg's reports and says "done" only for an MP4
// that passed its checks: one that came out short keeps its last reading.
TEST_F(ConcatTest, ProgressLineSaysDoneOnlyForTheMp4Made) {
  const std::string report = "frame=   25 fps=0.0 q=-1.0 size=  1kB time=00:00:01.00 bitrate=N/A speed=2.5x\r";
  struct Case {
    const char* what;
    int mp4Millis;
    std::string want;
  } cases[] = {
      {"made", 2000,
       "\rsession s1: m.mp4  50% of 0:02  2.5x  0:01 left\x1b[K"
       "\rsession s1: m.mp4  100% of 0:02  2.5x  done\x1b[K\n"},
      {"too short", 1000, "\rsession s1: m.mp4  50% of 0:02  2.5x  0:01 left\x1b[K\n"},
  };
  FakeFfmpeg fake(dir.path());
  fake.PrintStderr(FakeFfmpeg::kEveryCall, report);
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ProgressLine line(fds[1]);
    progress = &line;
    fake.Mp4Length(fake.CallCount() + 1, c.mp4Millis / 1000.0);
    Join({{"a.ts", 2}});
    progress = nullptr;
    ::close(fds[1]);
    std::string shown(4096, '\0');
    const ssize_t n = ::read(fds[0], shown.data(), shown.size());
    shown.resize(n > 0 ? n : 0);
    ::close(fds[0]);
    EXPECT_EQ(shown, c.want) << c.what;
  }
}

TEST_F(ConcatTest, FailuresBeforeTheRun) {
  // No tool: the list file is written first, then goes.
  EXPECT_EQ(Join({"a.ts"}).error(), "error exec ffmpeg");
  EXPECT_EQ(testing::ListDir(dir / "work"), Args{});
  EXPECT_EQ(files.LeftAfterStop(), Args{});

  // A work folder in which nothing can be made: no tool is run.
  FakeFfmpeg fake(dir.path());
  files = MadeFiles("missing/");
  EXPECT_EQ(Join({"a.ts"}).error(), "failed create file :tmp_m.mp4.txt");
  EXPECT_EQ(fake.CallCount(), 0);
}

// A list that cannot be written whole is not joined: the first failed entry fails the
// join with the system's reason, and the half list goes.
TEST_F(ConcatTest, ListThatCannotBeWrittenWholeIsNotJoined) {
  FakeFfmpeg fake(dir.path());
  testing::Symlink("/dev/full", dir / "work/tmp_m.mp4.txt");  // every write fails
  EXPECT_EQ(Join({{"a.ts", 1}, {"b.ts", 1}}).error(),
            "failed write a.ts to work/tmp_m.mp4.txt : no space left on device");
  EXPECT_EQ(LogMessages(), Args{"failed write a.ts to work/tmp_m.mp4.txt"});
  EXPECT_EQ(fake.CallCount(), 0);
  EXPECT_EQ(testing::ListDir(dir / "work"), Args{});
}

// A failed run, or a run that ends well with an MP4 that is not the recording: the MP4
// never takes its name (an older one stays as it was), what the run wrote goes with the
// list, and the message says why, with what ffmpeg said.
TEST_F(ConcatTest, MadeOnlyWhenWhole) {
  const std::string args = JoinList(JoinArgs("m.mp4"));
  const std::string noSpace = "Error writing trailer of work/m.mp4: No space left on device";
  struct Case {
    const char* what;
    std::function<void(FakeFfmpeg&)> script;
    std::vector<std::string> wantLog;  // after the "ffmpeg ..." line
    std::string want;
    std::vector<size_t> unreadable = {};
  } cases[] = {
      {"failed, its output logged as byte values",
       [](FakeFfmpeg& f) {
         f.PrintStdout(1, "ok\n");
         f.FailCall(1, 1);
       },
       {"[111 107 10]"}, "failed exec command ffmpeg: " + args + " : exit status 1"},
      {"killed, nothing printed",
       [](FakeFfmpeg& f) { f.KillCall(1, "TERM"); }, {},
       "failed exec command ffmpeg: " + args + " : signal: terminated"},
      {"failed after writing part of its MP4, saying why",
       [](FakeFfmpeg& f) {
         f.PrintStderr(1, "ffmpeg version 5.1.9\nPress [q] to stop, [?] for help\nConversion failed!\n");
         f.PartialOutputThenFail(1, 1);
       },
       {}, "failed exec command ffmpeg: " + args + " : exit status 1; ffmpeg: \"Conversion failed!\""},
      // ffmpeg skips an input it cannot open, and all after it, and ends well.
      {"an input ffmpeg could not open",
       [](FakeFfmpeg& f) {
         f.Unopened(1, 2);
         f.Mp4Length(1, 2);
       },
       {},
       "ffmpeg could not read [b.ts]; ffmpeg: \"[concat] Impossible to open 'file:@/in/b.ts'\" "
       "\"work/tmp_m.mp4.txt: Invalid data found when processing input\"",
       {1}},
      // The output's file system full: ffmpeg ends well without the movie header.
      {"no movie header",
       [&](FakeFfmpeg& f) {
         f.PrintStderr(1, noSpace + "\n");
         f.PartialOutputThenFail(1, 0);
       },
       {}, "m.mp4 is no whole MP4: a box runs past the end of the file; ffmpeg: \"" + noSpace + "\""},
      {"short", [](FakeFfmpeg& f) { f.Mp4Length(1, 3.4); }, {},
       "m.mp4 is 3.400000 seconds long where 4.000000 were planned"},
      {"long", [](FakeFfmpeg& f) { f.Mp4Length(1, 4.6); }, {},
       "m.mp4 is 4.600000 seconds long where 4.000000 were planned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFfmpeg fake(FreshFolder());
    testing::WriteFile("out/m.mp4", "older mp4\n");
    c.script(fake);

    Status joined = Join({{"a.ts", 2}, {"b.ts", 2}});
    std::string error = joined.error();  // the working folder's path written "@"
    for (size_t at; (at = error.find(Cwd())) != std::string::npos;) error.replace(at, Cwd().size(), "@");
    EXPECT_EQ(error, c.want);
    EXPECT_EQ(unreadable, c.unreadable);
    Args logged = LogMessages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(Args(logged.begin() + 1, logged.end()), c.wantLog);
    EXPECT_EQ(ReadFile("out/m.mp4"), "older mp4\n");
    EXPECT_EQ(testing::ListDir("out"), Args{"m.mp4"});
    EXPECT_EQ(testing::ListDir("work"), Args{});
    EXPECT_EQ(files.LeftAfterStop(), Args{});
  }
  // Within half a second of the plan: made, replacing the older MP4.
  for (double seconds : {3.5, 4.5}) {
    FakeFfmpeg fake(FreshFolder());
    testing::WriteFile("out/m.mp4", "older mp4\n");
    fake.Mp4Length(1, seconds);
    EXPECT_TRUE(Join({{"a.ts", 2}, {"b.ts", 2}}).ok()) << seconds;
    EXPECT_EQ(ReadFile("out/m.mp4"), FakeMp4(seconds));
  }
}

// A link at the MP4's name is replaced by the MP4, never written through.
TEST_F(ConcatTest, LinkAtTheNameIsReplaced) {
  FakeFfmpeg fake(dir.path());
  testing::WriteFile(dir / "target", "not ours\n");
  testing::Symlink(dir / "target", dir / "out/m.mp4");
  ASSERT_TRUE(Join({{"a.ts", 2}}).ok());
  EXPECT_EQ(ReadFile(dir / "target"), "not ours\n");
  EXPECT_EQ(ReadFile(dir / "out/m.mp4"), FakeMp4(2));
}

TEST_F(ConcatTest, ListFileThatCannotBeDeleted) {
  FakeFfmpeg fake(dir.path());
  fake.DeleteFile(1, "work/tmp_m.mp4.txt");
  ASSERT_TRUE(Join({"a.ts"}).ok());
  Args logged = LogMessages();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1],
            "failed delete temp file tmp_m.mp4.txt : remove work/tmp_m.mp4.txt: no such file or "
            "directory");
}

}  // namespace
}  // namespace recmux
