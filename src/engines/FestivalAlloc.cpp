// SPDX-License-Identifier: GPL-3.0-or-later
// Festival's zeroed allocations. Its speech tools take every list item and
// feature from calloc (safe_walloc), tens of thousands per sentence. In a
// process with more than one thread, the calloc of glibc 2.36 (Debian 12)
// skips the per-thread cache and takes the arena's lock each time, which
// made Festival a fifth slower here than in a process of its own. Our copies
// of its archives (see cmake/Festival.cmake) call this instead: small blocks
// come from malloc, mostly out of its per-thread cache, and are cleared
// here; large ones stay with calloc, which knows when fresh pages need no
// clearing.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t kCached = 1024;  // glibc's per-thread cache holds blocks up to about this size
}

extern "C" void* kelvora_festival_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  const std::size_t bytes = count * size;
  if (bytes > kCached) return std::calloc(count, size);
  void* p = std::malloc(bytes);
  // Keeps the compiler from turning malloc and memset back into calloc.
  asm volatile("" : : "r"(p) : "memory");
  if (p) std::memset(p, 0, bytes);
  return p;
}
