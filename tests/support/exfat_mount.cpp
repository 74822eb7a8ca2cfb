#include "support/exfat_mount.h"

#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/process.h"
#include "support/testutil.h"

namespace recmux::testing {

namespace {

constexpr long kFuseMagic = 0x65735546;

// Runs `argv`; its standard output, or why it failed in *why.
std::string Run(const std::vector<std::string>& argv, std::string* why) {
  RunOptions opts;
  opts.stderrMode = StderrMode::Capture;
  const ProcessResult r = RunProcess(argv, opts);
  if (!r.ok()) *why = argv[0] + ": " + r.Reason(argv[0]) + " " + r.errOutput;
  return r.output;
}

// The path of the system program `name`: on the search path, or in the folders of the
// system's administration tools, which a user's search path often lacks; empty when none.
std::string Tool(const std::string& name) {
  if (std::string found = FindProgram(name); !found.empty()) return found;
  for (const std::string dir : {"/usr/sbin/", "/sbin/"})
    if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return "";
}

bool IsFuse(const std::string& path) {
  struct statfs fs;
  return ::statfs(path.c_str(), &fs) == 0 && fs.f_type == kFuseMagic;
}

}  // namespace

ExfatMount::ExfatMount(const std::string& image, const std::string& on, int megabytes) : on_(on) {
  if (::geteuid() != 0) {
    error_ = "an exFAT image is mounted as root only";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    error_ = std::string("no FUSE here: /dev/fuse: ") + std::strerror(errno);
    return;
  }
  for (const char* tool : {"losetup", "mkfs.exfat", "mount.exfat-fuse"}) {
    if (Tool(tool).empty()) {
      error_ = std::string(tool) + " is not installed (scripts/setup installs it)";
      return;
    }
  }
  if (::truncate(image.c_str(), 0) != 0) WriteFile(image, "");
  if (::truncate(image.c_str(), static_cast<off_t>(megabytes) << 20) != 0) {
    error_ = "truncate " + image + ": " + std::strerror(errno);
    return;
  }
  if (Run({Tool("mkfs.exfat"), image}, &error_); !error_.empty()) return;
  std::string loop = Run({Tool("losetup"), "-f", "--show", image}, &error_);
  if (!error_.empty()) return;
  while (!loop.empty() && loop.back() == '\n') loop.pop_back();
  loop_ = loop;
  // In the foreground (-d), so that the driver is this test's child and ends by its pid.
  driver_ = std::make_unique<Background>(
      std::vector<std::string>{Tool("mount.exfat-fuse"), "-d", loop_, on_}, "/",
      image + ".driver.log");
  if (!WaitUntil([&] { return IsFuse(on_); }, 10)) {
    error_ = "mount.exfat-fuse did not mount " + on_ + ": " + ReadFile(image + ".driver.log").substr(0, 300);
    return;
  }
  mounted_ = true;
}

ExfatMount::~ExfatMount() {
  if (mounted_ && ::umount2(on_.c_str(), 0) != 0) ::umount2(on_.c_str(), MNT_DETACH);
  if (driver_) driver_->Wait(10);  // the unmount ends it; else its destructor kills it
  driver_.reset();
  if (!loop_.empty()) {
    std::string why;
    Run({Tool("losetup"), "-d", loop_}, &why);
  }
}

}  // namespace recmux::testing
