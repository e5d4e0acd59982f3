// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ctrl-C and SIGTERM: the work in hand ends cleanly, with status 130.

#include <atomic>

namespace cli {

// Turns true on SIGINT or SIGTERM once CatchInterrupt ran.
extern std::atomic<bool> stopRequested;

void CatchInterrupt();

}  // namespace cli
