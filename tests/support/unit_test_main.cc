// The unit tests' entry. With TWQ_TOOL_WITHOUT_IO_URING set they run where
// io_uring cannot be set up, so that reading one file at a time is tested
// as thoroughly as reading ahead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/io_uring_block.h"

int main(int argc, char** argv) {
  if (std::getenv("TWQ_TOOL_WITHOUT_IO_URING") && !testing_support::BlockIoUring()) {
    std::fprintf(stderr, "cannot block io_uring here\n");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
