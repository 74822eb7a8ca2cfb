/*
 * Turns the outcome of a run into one JSON text and puts that text into a file. ResultJson builds
 * the text by appending, front to back, and hands each session to SessionJson, which in turn calls
 * Mp4Json and FailureJson. Names, messages and paths pass through JsonString, while times and
 * durations pass through JsonTime and JsonSeconds, which give null for values they cannot express.
 * The functions share no state, so the only order to keep is to build the text first and then give
 * it to WriteResultFile.
 */
#include "main/result_json.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "base/errno_text.h"
#include "base/format.h"
#include "base/stop_signal.h"
#include "base/unique_fd.h"
#include "base/write_all.h"

namespace recmux {

namespace {

// The length of the valid UTF-8 sequence at the start of `s` (1 to 4), or 0 when its first
// byte starts none: overlong forms, surrogates and code points past U+10FFFF are invalid.
size_t Utf8Length(std::string_view s) {
  // The cast matters where char is signed: a byte such as 0xe2 would be negative and fail the
  // range checks below. There is no bounds check here, so `s` must hold at least one byte.
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // Checks the bounds too, so a sequence cut off by the end of `s` counts as invalid. `lo` and
  // `hi` narrow the second byte for the lead bytes that need it.
  auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xbf) {
    return i < s.size() && at(i) >= lo && at(i) <= hi;
  };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII; they fall
  // through to 0, as does a stray continuation byte.
  if (b >= 0xc2 && b <= 0xdf) return cont(1) ? 2 : 0;
  if (b == 0xe0) return cont(1, 0xa0) && cont(2) ? 3 : 0;
  if ((b >= 0xe1 && b <= 0xec) || b == 0xee || b == 0xef) return cont(1) && cont(2) ? 3 : 0;
  // A second byte from 0xa0 up would encode a surrogate, U+D800 to U+DFFF.
  if (b == 0xed) return cont(1, 0x80, 0x9f) && cont(2) ? 3 : 0;
  if (b == 0xf0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b >= 0xf1 && b <= 0xf3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b == 0xf4) return cont(1, 0x80, 0x8f) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// A JSON array of `items`, each written by `write`.
template <class T, class F>
std::string Array(const std::vector<T>& items, F write) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += write(items[i]);
  }
  return out + "]";
}

std::string Strings(const std::vector<std::string>& items) {
  return Array(items, [](const std::string& s) { return JsonString(s); });
}

std::string Int(int64_t n) { return std::to_string(n); }

std::string FailureJson(const Failure& f) {
  return Format("{\"kind\":%s,\"message\":%s,\"names\":%s}", JsonString(FailureKindName(f.kind)),
                JsonString(f.message), Strings(f.names));
}

// `failure` alone decides both "made" and "failure": null stands for an MP4 that was made.
std::string Mp4Json(const Mp4Content& m, const Failure* failure) {
  std::string out = "{\"name\":" + JsonString(m.fileName);
  out += ",\"made\":" + std::string(failure ? "false" : "true");
  out += ",\"start\":" + JsonTime(m.startAt, true);
  out += ",\"planned_seconds\":" + JsonSeconds(m.planned);
  out += ",\"measured_seconds\":" + (m.measured ? JsonSeconds(*m.measured) : std::string("null"));
  out += ",\"duration_seconds\":" + JsonSeconds(m.duration);
  out += ",\"filled_seconds\":" + JsonSeconds(m.filledSeconds);
  out += ",\"filled\":{\"lost\":" + Int(m.filled.lost) + ",\"unreadable\":" + Int(m.filled.unreadable) +
         ",\"refused\":" + Int(m.filled.refused) + "}";
  out += ",\"failure\":" + (failure ? FailureJson(*failure) : std::string("null"));
  return out + "}";
}

// A session that ran to its end still counts as failed when one of its MP4s failed.
const char* SessionStatus(const SessionOutcome& s) {
  switch (s.end) {
    case SessionEnd::Ran: return s.output.failed.empty() ? "done" : "failed";
    case SessionEnd::Skipped: return "skipped";
    case SessionEnd::Failed: return "failed";
    case SessionEnd::Stopped: return "stopped";
  }
  return "failed";
}

std::string SessionJson(const SessionOutcome& s) {
  std::string out = "{\"id\":" + JsonString(s.sid);
  out += ",\"status\":" + JsonString(SessionStatus(s));
  out += ",\"skipped\":" + std::string(s.end == SessionEnd::Skipped
                                           ? "{\"why\":\"missing segments\"}"
                                           : "null");
  out += ",\"missing\":" + Array(s.missing, [](const MissingPlaylist& m) {
    return "{\"playlist\":" + JsonString(m.name) + ",\"message\":" + JsonString(m.message) +
           ",\"segments\":" + Array(m.segments, [](const MissingSegment& g) {
             return "{\"name\":" + JsonString(g.name) + ",\"why\":" + JsonString(g.why) + "}";
           }) + "}";
  });
  out += ",\"failure\":" + (s.failure ? FailureJson(*s.failure) : std::string("null"));
  // The two lists hold different types, so each entry is rendered first and both end up in one
  // array: the made MP4s, then the failed ones.
  std::vector<std::string> mp4s;
  for (const Mp4Content& m : s.output.mp4List) mp4s.push_back(Mp4Json(m, nullptr));
  for (const FailedMp4& f : s.output.failed) mp4s.push_back(Mp4Json(f.mp4, &f.why));
  // The items are JSON already; JsonString would quote them a second time.
  out += ",\"mp4\":" + Array(mp4s, [](const std::string& j) { return j; });
  return out + "}";
}

// The folder's status: done when nothing failed, was skipped or left out, and the run
// neither stopped nor met a fatal stop.
const char* RunStatus(const RunOutcome& out) {
  // The order sets the precedence: a fatal stop hides a signal, and a signal hides failed
  // sessions.
  if (out.fatal) return "fatal";
  if (out.stopSignal) return "stopped";
  if (!out.leftOut.empty()) return "failed";
  for (const SessionOutcome& s : out.sessions)
    if (std::string_view(SessionStatus(s)) != "done") return "failed";
  return "done";
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The loop condition keeps the rest non-empty, as Utf8Length needs.
    const size_t n = Utf8Length(bytes.substr(i));
    if (n == 0) {  // no UTF-8: the byte as a lone low surrogate
      out += "\\udc";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(bytes.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    i += n;
  }
  return out + "\"";
}

std::string JsonTime(int64_t ns, bool millis) {
  int64_t secs = ns / 1000000000, rest = ns % 1000000000;
  // Division truncates toward zero: -1 ns gives 0 s and -1 ns, corrected here to -1 s and
  // 999999999 ns, which prints as 23:59:59.999 of the day before the epoch.
  if (rest < 0) {  // toward the past, so that the fraction is never negative
    rest += 1000000000;
    --secs;
  }
  const time_t t = static_cast<time_t>(secs);
  tm utc{};
  if (::gmtime_r(&t, &utc) == nullptr) return "null";
  const int64_t year = static_cast<int64_t>(utc.tm_year) + 1900;
  if (year < 0 || year > 9999) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(year),
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string out = text;
  if (millis) {
    // The division cuts off instead of rounding, so the value stays at 999 or below and never has
    // to carry into the seconds.
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(rest / 1000000));
    out += text;
  }
  return out + "Z\"";
}

std::string JsonSeconds(double seconds) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(seconds)) return "null";
  return Format("%f", seconds);
}

std::string ResultJson(const RunOutcome& out, std::string_view host) {
  std::string j = "{\"format\":\"recmux-result\",\"version\":1";
  j += ",\"host\":" + JsonString(host);
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  j += ",\"settings\":{\"concatM3u8\":" + flag(out.settings.concatM3u8) +
       ",\"concatStrategy\":" + Int(out.settings.concatStrategy) +
       ",\"ignoreNotExist\":" + flag(out.settings.ignoreNotExist) +
       ",\"disableTranscoding\":" + flag(out.settings.disableTranscoding) + "}";
  j += ",\"input\":" + JsonString(out.inputPath);
  j += ",\"output\":" + JsonString(out.outputPath);
  j += ",\"started\":" + JsonTime(out.startedAt);
  j += ",\"ended\":" + JsonTime(out.endedAt);
  j += ",\"status\":" + JsonString(RunStatus(out));
  // A process ended by a signal has no exit status, hence null here and the name in "signal". A
  // fatal stop takes precedence in these fields and in "stopped".
  j += ",\"exit_status\":" + std::string(out.fatal ? "2" : out.stopSignal ? "null" : "0");
  j += ",\"signal\":" + (out.stopSignal && !out.fatal ? JsonString(StopSignalName(out.stopSignal))
                                                       : std::string("null"));
  j += ",\"fatal\":" + (out.fatal ? JsonString(*out.fatal) : std::string("null"));
  j += ",\"stopped\":";
  if (out.stopSignal && !out.fatal) {
    j += "{\"signal\":" + JsonString(StopSignalName(out.stopSignal)) +
         ",\"removed\":" + Strings(out.removed.removed) +
         ",\"not_removed\":" + Strings(out.removed.failed) + "}";
  } else {
    j += "null";
  }
  j += ",\"left_out\":" + Array(out.leftOut, [](const LeftOutPlaylist& l) {
    return "{\"playlist\":" + JsonString(l.name) + ",\"why\":" + JsonString(l.why) + "}";
  });
  j += ",\"sessions\":" + Array(out.sessions, SessionJson);
  return j + "}\n";
}

// Writes under a ".part" name beside the target and renames at the end, so a reader of `path`
// finds the previous file or the complete new one. On a failed write or rename the part file is
// removed and `path` is left as it was.
Error WriteResultFile(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  // O_TRUNC reuses a part file left by an earlier run; O_NOFOLLOW makes the open fail if that name
  // is a symbolic link.
  UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return PathError("open", part, errno);
  // The data is synced before the rename, so that after a crash the final name does not stand for
  // contents that never reached the disk.
  if (!WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int err = errno;
    ::unlink(part.c_str());
    return PathError("write", part, err);
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(part.c_str());
    return PathError("rename", part, err);
  }
  return std::nullopt;
}

}  // namespace recmux
