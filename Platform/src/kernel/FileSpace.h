#pragma once

// Internal to the platform library: the blocks of a file that is mapped into memory.

#include <cstdint>

namespace plat {

// Gives the bytes [offset, offset + length) of the file their blocks now, growing the file if it is
// shorter. A mapped page that the file system cannot give a block when it is first written is
// answered with SIGBUS; reserved here, a full disk is a failure the caller can report
// (ERROR_DISK_FULL, also for a file larger than any file can be). FALSE with the last error set
// when the blocks cannot be had.
bool reserveFileSpace(int fd, uint64_t offset, uint64_t length);

} // namespace plat
