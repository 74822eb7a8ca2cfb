#pragma once
// Test support: an exFAT file system (the usual USB disk's: no symbolic links, no colon
// in names) mounted on a folder while alive, from an image file through a loop device and
// the FUSE driver. Needs root, /dev/fuse, losetup, mkfs.exfat and mount.exfat-fuse
// (scripts/setup installs them); where any is missing or the mount is refused, error()
// says why and the test skips.

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/background.h"

namespace recmux::testing {

class ExfatMount {
 public:
  // Makes a `megabytes` image at `image`, and mounts it on the folder `on`.
  ExfatMount(const std::string& image, const std::string& on, int megabytes = 64);
  // Unmounts it, waits for the driver (started here) to end, and frees the loop device.
  ~ExfatMount();
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  // Why it is not mounted; empty when it is.
  const std::string& error() const { return error_; }

 private:
  std::string on_;
  std::string loop_;  // the loop device, once attached
  std::unique_ptr<Background> driver_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace recmux::testing
