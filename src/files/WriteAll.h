// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a whole buffer to a file descriptor.

#include <sys/types.h>

#include <string_view>

namespace files {

// Writes all of `bytes`, going on after a signal interrupts the call.
// Returns 0, or the errno of the failure (ENOSPC for a write that takes
// nothing). Safe in a forked child and in a signal-free context alike.
int WriteAll(int fd, std::string_view bytes) noexcept;
// The same at `offset`, the descriptor's own position left as it was.
int WriteAllAt(int fd, std::string_view bytes, off_t offset) noexcept;

}  // namespace files
