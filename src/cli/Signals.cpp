// SPDX-License-Identifier: GPL-3.0-or-later
#include "Signals.h"

#include <csignal>

namespace cli {

std::atomic<bool> stopRequested{false};
// A signal handler may only touch lock-free atomics; this stops the build where atomic<bool> would
// need a lock.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

namespace {

// Only sets the flag; the running work notices it and ends on its own.
extern "C" void OnInterrupt(int) { stopRequested = true; }

}  // namespace

void CatchInterrupt() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

}  // namespace cli
