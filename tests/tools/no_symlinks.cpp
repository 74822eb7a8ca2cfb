// Test tool: runs a program on a file system without symbolic links, as far as it can
// tell: symlink and symlinkat fail with ENOSYS ("function not implemented"), as they do on
// exFAT and vfat, for it and everything it starts (a seccomp filter, which needs no
// privilege). Where a mount of such a file system is not allowed, tests run the program
// under this instead.
//
//   no_symlinks PROGRAM [ARGS...]

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#define NO_SYMLINKS_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NO_SYMLINKS_ARCH AUDIT_ARCH_AARCH64
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: no_symlinks PROGRAM [ARGS...]\n");
    return 2;
  }
#ifndef NO_SYMLINKS_ARCH
  std::fprintf(stderr, "no_symlinks: not built for this machine\n");
  return 2;
#else
  constexpr unsigned kErrno = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NO_SYMLINKS_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),  // another ABI: left alone
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
#ifdef __NR_symlink
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_symlink, 2, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_symlinkat, 2, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_symlinkat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, kErrno),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
    std::fprintf(stderr, "no_symlinks: seccomp: %s\n", std::strerror(errno));
    return 2;
  }
  ::execv(argv[1], argv + 1);
  std::fprintf(stderr, "no_symlinks: %s: %s\n", argv[1], std::strerror(errno));
  return 127;
#endif
}
