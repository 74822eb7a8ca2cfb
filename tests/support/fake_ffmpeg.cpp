/*
 * Writes a shell script that plays ffmpeg, then steers and observes it through small files in a
 * control folder. The setters write files named after a setting and a call, which the script looks
 * for as it runs; the script leaves its count, arguments, list copies, pid and noted signals there
 * for the getters. The object itself holds just two paths, so the exchange works across processes.
 * Make a setting before the script reaches the step that reads it: text is printed first, then
 * come the scripted signal, the sleep, the partial output and the final status.
 */
#include "support/fake_ffmpeg.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/testutil.h"

namespace recmux::testing {

namespace {

// `s` as one single-quoted shell word.
std::string ShellWord(const std::string& s) {
  // Inside single quotes the shell treats every character literally except the quote itself, so
  // each one closes the word, adds an escaped quote and opens the word again: it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Makes the path independent of the working folder, since the script may run in another one than
// the test. A path that starts with a slash is returned unchanged; any other must exist, because
// realpath fails on a missing one and the process then aborts.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) {
    std::perror(path.c_str());
    std::abort();
  }
  std::string out = real;
  std::free(real);
  return out;
}

// The fake itself. `pick NAME` prints the control file of this call, else the one for
// every call, else nothing.
const char kScript[] = R"SH(
# Runs of two tools at once (a batch of folders) each take a number of their own: the
# count is read and written under a lock.
exec 9>>"$ctl/count.lock"
flock 9
n=1
[ -f "$ctl/count" ] && n=$(( $(cat "$ctl/count") + 1 ))
echo "$n" > "$ctl/count"
flock -u 9
exec 9>&-
: > "$ctl/call.$n"
for a in "$@"; do printf '%s\0' "$a" >> "$ctl/call.$n"; done
# A path as the tool opens it: a "file:" in front names the file protocol.
file_path() { printf '%s' "${1#file:}"; }
# The file of a list entry's line file 'URL' (a quote inside written '\''), as the tool
# reads it.
entry_url() { printf '%s' "$1" | LC_ALL=C sed "s/^file '\\(.*\\)'\$/\\1/; s/'\\\\''/'/g"; }
pick() {
  if [ -e "$ctl/$1.$n" ]; then echo "$ctl/$1.$n"
  elif [ -e "$ctl/$1.all" ]; then echo "$ctl/$1.all"; fi
}
prev=; concat=; list=; direct=
for a in "$@"; do
  if [ "$prev" = -f ] && [ "$a" = concat ]; then concat=1; fi
  # A run read directly: its run file is kept as the call's runs.
  case $prev:$a in -i:concatf:*) direct=1; r=${a#concatf:}; [ -f "$r" ] && cat "$r" >> "$ctl/runs.$n" ;; esac
  if [ -n "$concat" ] && [ "$prev" = -i ]; then
    # The list names each file from the root through the file protocol: the copy shows
    # each as its path less the working folder's in front, unquoted, without the files'
    # probe options; the raw copy shows the list as it is.
    if [ -f "$(file_path "$a")" ]; then
      list=$a
      cp "$(file_path "$a")" "$ctl/raw.$n"
      while IFS= read -r line || [ -n "$line" ]; do
        case $line in
          "file 'concatf:"*"'")
            p=${line#"file 'concatf:"}; p=${p%"'"}
            [ -f "$p" ] && cat "$p" >> "$ctl/runs.$n"
            printf '%s\n' "$line" ;;
          "file '"*"'")
            p=$(file_path "$(entry_url "$line")"); p=${p#"$PWD/"}
            printf "file '%s'\n" "$p" ;;
          "option "*) ;;  # how a file is probed, not what is joined
          *) printf '%s\n' "$line" ;;
        esac
      done < "$(file_path "$a")" > "$ctl/list.$n"
    fi
    concat=
  fi
  prev=$a
done
# The path to delete may hold a pattern ("*"), for the work folder's random name.
f=$(pick delete)
if [ -n "$f" ]; then
  old_ifs=$IFS; IFS='
'; rm -f -- $(cat "$f"); IFS=$old_ifs
fi
f=$(pick stdout); [ -n "$f" ] && cat "$f"
# As ffmpeg's concat input says of an input it cannot open (it names it as the list does).
f=$(pick unopened)
if [ -n "$f" ] && [ -n "$list" ]; then
  p=$(entry_url "$(grep "^file '" "$(file_path "$list")" | sed -n "$(cat "$f")p")")
  printf "[concat @ 0x55c695ea8880] Impossible to open '%s'\n%s: Invalid data found when processing input\n" "$p" "$list" >&2
fi
f=$(pick stderr); [ -n "$f" ] && cat "$f" >&2
f=$(pick signal); [ -n "$f" ] && kill -s "$(cat "$f")" $$
f=$(pick sleep)
if [ -n "$f" ]; then
  out=
  if [ "$1" = -y ] && [ -z "$(pick nooutput)" ]; then for out in "$@"; do :; done; out=$(file_path "$out"); fi
  stopped() {
    echo "$1" >> "$ctl/signalled.$n"
    [ -n "$out" ] && printf 'interrupted output\n' > "$out"
    exit 255
  }
  # Nothing but builtins and plain commands from here on: the shell gives up a command
  # substitution that a signal interrupts, without running the trap.
  i=0; steps=$(( $(cat "$f") * 10 ))
  trap 'stopped INT' INT
  trap 'stopped TERM' TERM
  # Deaf to them, as an ffmpeg blocked in opening a FIFO is: its sleeps ignore them too.
  [ -n "$(pick deaf)" ] && trap '' INT TERM
  echo $$ > "$ctl/started.$n"
  while [ ! -e "$ctl/release.$n" ] && [ "$i" -lt "$steps" ]; do sleep 0.1; i=$((i + 1)); done
  trap - INT TERM
fi
f=$(pick partial)
if [ -n "$f" ]; then
  for last in "$@"; do :; done
  printf 'partial output\n' > "$(file_path "$last")"
  exit "$(cat "$f")"
fi
# mp4 MS: a movie header (a moov box holding an mvhd box) of MS milliseconds: what the
# join checks in an MP4.
mp4() {
  printf '\000\000\000\044moov\000\000\000\034mvhd\000\000\000\000\000\000\000\000\000\000\000\000\000\000\003\350'
  for s in 24 16 8 0; do printf "\\$(printf '%03o' $(( ($1 >> s) & 255 )))"; done
}
status=0
f=$(pick status); [ -n "$f" ] && status=$(cat "$f")
if [ "$status" = 0 ] && [ "$1" = -y ] && [ -z "$(pick nooutput)" ]; then
  for last in "$@"; do :; done
  last=$(file_path "$last")
  if [ -f "$ctl/raw.$n" ]; then
    # A join: as long as its list plans, each file without a duration line taken as 2 s.
    ms=$(awk '/^file /{ if (f) s += 2; f = 1 } /^duration /{ s += $2; f = 0 }
              END { if (f) s += 2; printf "%d", s * 1000 + 0.5 }' "$ctl/raw.$n")
    f=$(pick mp4ms); [ -n "$f" ] && ms=$(cat "$f")
    mp4 "$ms" > "$last"
  elif [ -n "$direct" ]; then
    # A run read directly: 2 s a file unless scripted.
    ms=$(( $(grep -c '' "$ctl/runs.$n" 2>/dev/null || echo 0) * 2000 ))
    f=$(pick mp4ms); [ -n "$f" ] && ms=$(cat "$f")
    mp4 "$ms" > "$last"
  else
    printf 'fake output\n' > "$last"
  fi
fi
exit "$status"
)SH";

}  // namespace

FakeFfmpeg::FakeFfmpeg(const std::string& dir, const std::string& controlDir) {
  path_ = dir + "/ffmpeg";
  // By default the existing `dir` is resolved first and the new subfolder's name is added
  // afterwards, as realpath could not resolve a folder that is yet to be made.
  control_ = Absolute(controlDir.empty() ? dir : controlDir);
  if (controlDir.empty()) control_ += "/.fake-ffmpeg";
  // mkdir also fails on a folder that exists, so two fakes cannot share a control folder and no
  // count or setting is left over from an earlier one.
  if (::mkdir(control_.c_str(), 0755) != 0) {
    std::perror(control_.c_str());
    std::abort();
  }
  // The assignment of ctl must come before kScript, whose first command already uses it.
  WriteFile(path_, "#!/bin/sh\n# A scripted stand-in for ffmpeg, written by a test.\nctl=" +
                       ShellWord(control_) + "\n" + kScript);
  if (::chmod(path_.c_str(), 0755) != 0) {
    std::perror(path_.c_str());
    std::abort();
  }
}

std::string FakeMp4(double seconds) {
  const auto ms = static_cast<uint32_t>(std::llround(seconds * 1000));
  // The explicit length 16 keeps the zero bytes, which would otherwise end the string at once. The
  // sizes count bytes: 0x24 is 36, the whole result (16 + 12 + 4 + 4), and 0x1c is 28, all but the
  // first 8. Keep the layout equal to that of the script's mp4 function.
  std::string out("\0\0\0\x24moov\0\0\0\x1cmvhd", 16);
  out += std::string(12, '\0') + std::string("\0\0\x03\xe8", 4);
  // Highest byte first: 2.5 s is 2500 ms, written as 00 00 09 c4.
  for (int shift : {24, 16, 8, 0}) out += static_cast<char>((ms >> shift) & 0xff);
  return out;
}

// The script counts only the list's file lines, so entry 2 is the second file even when duration
// or option lines stand between. This adds just the message; a failing exit needs FailCall as
// well.
void FakeFfmpeg::Unopened(int call, int entry) {
  WriteFile(ControlFile("unopened", call), std::to_string(entry));
}

// Stored as whole milliseconds, so 1.25 s is written as 1250. It also replaces the length of a run
// read directly.
void FakeFfmpeg::Mp4Length(int call, double seconds) {
  WriteFile(ControlFile("mp4ms", call), std::to_string(std::llround(seconds * 1000)));
}

// The names must match those the script uses. Its calls count from 1, so kEveryCall (0) cannot
// clash with a real call: status of call 3 is status.3, of every call status.all.
std::string FakeFfmpeg::ControlFile(const std::string& what, int call) const {
  return control_ + "/" + what + "." + (call == kEveryCall ? "all" : std::to_string(call));
}

void FakeFfmpeg::FailCall(int call, int status) {
  WriteFile(ControlFile("status", call), std::to_string(status));
}

// The script sends the signal after printing its scripted text and before any sleep, so the text
// still gets out.
void FakeFfmpeg::KillCall(int call, const std::string& signal) {
  WriteFile(ControlFile("signal", call), signal);
}

void FakeFfmpeg::PrintStdout(int call, const std::string& text) {
  WriteFile(ControlFile("stdout", call), text);
}

void FakeFfmpeg::PrintStderr(int call, const std::string& text) {
  WriteFile(ControlFile("stderr", call), text);
}

// Only the file's existence counts. It also stops a sleeping call from writing its interrupted
// output, but not the output of PartialOutputThenFail.
void FakeFfmpeg::NoOutput(int call) { WriteFile(ControlFile("nooutput", call), ""); }

// The script waits in steps of 0.1 s, 30 of them for 3 seconds, and looks for the release file
// before each.
void FakeFfmpeg::SleepCall(int call, int seconds) {
  WriteFile(ControlFile("sleep", call), std::to_string(seconds));
}

// Read only within the sleep, so it has no effect without SleepCall.
void FakeFfmpeg::IgnoreStops(int call) { WriteFile(ControlFile("deaf", call), ""); }

// The script looks for the release file of its own number alone, so `call` must be a real call
// number here, not kEveryCall.
void FakeFfmpeg::Release(int call) { WriteFile(ControlFile("release", call), ""); }

// The script exits at this step before it reads the status setting, so this wins over FailCall for
// the same call.
void FakeFfmpeg::PartialOutputThenFail(int call, int status) {
  WriteFile(ControlFile("partial", call), std::to_string(status));
}

// The script writes its pid after setting its signal traps, so once this is not 0 a stop signal
// can be sent without ending the script unnoted.
pid_t FakeFfmpeg::StartedPid(int call) const {
  std::string pid = ReadFile(ControlFile("started", call));
  if (pid.empty() || pid.back() != '\n') return 0;  // not yet, or half written
  return static_cast<pid_t>(std::atol(pid.c_str()));
}

std::string FakeFfmpeg::Signalled(int call) const { return ReadFile(ControlFile("signalled", call)); }

// The script splits the text at newlines only and then expands patterns, so a path may hold
// spaces. A path that is missing is no error.
void FakeFfmpeg::DeleteFile(int call, const std::string& path) {
  WriteFile(ControlFile("delete", call), path);
}

// The script raises the count at its start, so a call still running is included.
int FakeFfmpeg::CallCount() const {
  std::string count = ReadFile(control_ + "/count");
  return count.empty() ? 0 : std::atoi(count.c_str());
}

std::vector<std::vector<std::string>> FakeFfmpeg::Calls() const {
  std::vector<std::vector<std::string>> calls;
  for (int n = 1, last = CallCount(); n <= last; ++n) {
    std::string raw = ReadFile(ControlFile("call", n));
    std::vector<std::string> args;
    size_t from = 0;
    // Each argument ends with a zero byte, which no argument can contain, so newlines and empty
    // arguments survive: "-i", "a.ts" is stored as -i, zero, a.ts, zero.
    for (size_t nul; (nul = raw.find('\0', from)) != std::string::npos; from = nul + 1)
      args.push_back(WithWorkFolder(raw.substr(from, nul - from)));
    calls.push_back(args);
  }
  return calls;
}

// The script creates this copy only when the list file exists, so an empty list still counts as
// one.
bool FakeFfmpeg::HasConcatList(int call) const { return Exists(ControlFile("list", call)); }

std::string FakeFfmpeg::RawConcatList(int call) const {
  return WithWorkFolder(ReadFile(control_ + "/raw." + std::to_string(call)));
}

std::string FakeFfmpeg::RunFiles(int call) const {
  return WithWorkFolder(ReadFile(control_ + "/runs." + std::to_string(call)));
}

// With /tmp/w as working folder, the entry file 'file:/tmp/w/a.ts' is shown as file 'a.ts'; a
// concatf entry keeps its line as written.
std::string FakeFfmpeg::ConcatList(int call) const {
  return WithWorkFolder(ReadFile(ControlFile("list", call)));
}

}  // namespace recmux::testing
