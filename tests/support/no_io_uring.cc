// Runs a program where io_uring cannot be set up, as under a container's
// seccomp filter or a kernel with io_uring disabled: io_uring_setup fails
// with ENOSYS. The tool must then read the queue one file at a time, with
// the same results.
//
// usage: no_io_uring PROGRAM [ARGUMENT...]
#include <unistd.h>

#include <cstdio>

#include "support/io_uring_block.h"

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  if (!testing_support::BlockIoUring()) {
    std::perror("no_io_uring: seccomp");
    return 127;
  }
  execvp(argv[1], argv + 1);
  std::perror("no_io_uring: exec");
  return 127;
}
