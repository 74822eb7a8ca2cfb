// Fuzzes the MPEG-TS program table reader. The input is the start of a transport stream.
// Besides memory errors and undefined behaviour, it checks properties that hold for every
// input:
// - a result names a program other than 0, PIDs of 13 bits, and a kind that fits its codec;
// - packets of other PIDs do not change the answer: a null packet (PID 0x1fff) after every
//   packet gives the same outcome and the same streams (unless the PMT is on that PID);
// - reading the input from a file (a memory file, so no input touches the disk) gives what
//   parsing its first kTsTableReadLimit bytes gives, whichever of the reader's two read
//   sizes finds the tables;
// - leaving out what a writer's stop left half written comes only from input whose tables
//   read, never adds bytes, and done again leaves no more.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/format.h"
#include "formats/ts_span.h"
#include "formats/ts_streams.h"

namespace {

using recmux::EsKind;
using recmux::Result;
using recmux::TsStreams;

[[noreturn]] void Broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property broken: %s: %s\n", what, recmux::Quote(detail.substr(0, 400)).c_str());
  std::abort();
}

#define EXPECT(cond, detail)            \
  do {                                  \
    if (!(cond)) Broken(#cond, detail); \
  } while (0)

constexpr size_t kPacket = 188;
int g_fd = -1;  // memory file holding the input

// The kind each codec name belongs to; "unknown" and the data streams are Other.
EsKind KindOf(std::string_view codec) {
  for (std::string_view v : {"mpeg1video", "mpeg2video", "mpeg4", "h264", "hevc", "cavs", "dirac", "vc1"})
    if (codec == v) return EsKind::Video;
  for (std::string_view a : {"mpeg_audio", "aac", "aac_latm", "ac3", "eac3", "dts", "opus"})
    if (codec == a) return EsKind::Audio;
  return EsKind::Other;
}

std::string Describe(const Result<TsStreams>& r) {
  if (!r.ok()) return "error";
  std::string out = recmux::Format("program %d pmt %d:", r.value().programNumber, r.value().pmtPid);
  for (const auto& s : r.value().streams)
    out += recmux::Format(" %d/%d/%d/%s", s.pid, s.streamType, static_cast<int>(s.kind), s.codec);
  return out;
}

void CheckResult(const Result<TsStreams>& r, std::string_view input) {
  if (!r.ok()) {
    EXPECT(!r.error().empty(), input);
    return;
  }
  const TsStreams& t = r.value();
  EXPECT(t.programNumber != 0 && t.pmtPid < 0x2000, input);
  for (const auto& s : t.streams) {
    EXPECT(s.pid < 0x2000 && !s.codec.empty(), input);
    EXPECT(KindOf(s.codec) == s.kind, input);
    EXPECT(t.Has(s.kind), input);
  }
}

// The input with a null packet after each whole packet, when its packets start at byte 0;
// else empty (the reader might then lock onto another offset in one of the two).
std::string WithNullPackets(std::string_view in) {
  if (in.empty() || in[0] != 0x47 || (in.size() > kPacket && in[kPacket] != 0x47)) return {};
  std::string null = {0x47, 0x1f, static_cast<char>(0xff), 0x10};
  null.resize(kPacket, '\xff');
  std::string out;
  size_t at = 0;
  for (; at + kPacket <= in.size(); at += kPacket) {
    out.append(in.substr(at, kPacket));
    out += null;
  }
  out.append(in.substr(at));
  return out;
}

void CheckFile(std::string_view input, const Result<TsStreams>& parsed) {
  if (::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, input.data(), input.size(), 0) != static_cast<ssize_t>(input.size()))
    std::abort();
  const Result<TsStreams> read = recmux::ReadTsStreams("/proc/self/fd/" + std::to_string(g_fd));
  EXPECT(Describe(read) == Describe(parsed), input);
  if (!read.ok()) EXPECT(read.error() == parsed.error(), read.error() + " / " + parsed.error());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_fd = memfd_create("segment", MFD_CLOEXEC);
  if (g_fd < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Result<TsStreams> r = recmux::ParseTsStreams(input);
  CheckResult(r, input);

  // A PMT on the null PID itself would take the null packets in: no such comparison then.
  const bool pmtOnNullPid = r.ok() ? r.value().pmtPid == 0x1fff
                                   : r.error().find("on PID 8191 ") != std::string::npos;
  const std::string spread = pmtOnNullPid ? std::string() : WithNullPackets(input);
  if (!spread.empty()) {
    const Result<TsStreams> s = recmux::ParseTsStreams(spread);
    EXPECT(Describe(s) == Describe(r), input);
  }

  if (const std::optional<std::string> whole = recmux::WithoutCutOffPes(input)) {
    EXPECT(r.ok(), input);
    EXPECT(whole->size() <= input.size(), input);
    const std::optional<std::string> again = recmux::WithoutCutOffPes(*whole);
    EXPECT(!again || again->size() <= whole->size(), input);
  }

  const std::string_view head = input.substr(0, recmux::kTsTableReadLimit);
  CheckFile(input, head.size() == input.size() ? r : recmux::ParseTsStreams(head));
  return 0;
}
