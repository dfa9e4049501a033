// Makes io_uring impossible to set up in this process and the programs it
// starts, as a container's seccomp filter or a kernel with io_uring
// disabled does: io_uring_setup fails with ENOSYS.
#pragma once

namespace testing_support {

// False when the filter could not be put in place.
bool BlockIoUring();

}  // namespace testing_support
