// SPDX-License-Identifier: GPL-3.0-or-later
#include "WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace files {

// write may take only part of the buffer, so each pass drops the written prefix and retries the
// remainder.
int WriteAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes nothing would otherwise loop forever.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int WriteAllAt(int fd, std::string_view bytes, off_t offset) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    // pwrite leaves the file position alone, so the offset moves by hand: 10 bytes at 100 with 4
    // written continue as 6 bytes at 104.
    offset += n;
  }
  return 0;
}

}  // namespace files
