// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where Festival's printing goes. Our copies of its archives (see
// cmake/Festival.cmake) write stdout, stderr, std::cout and std::cerr into
// one buffer here, so nothing Festival says reaches the terminal; the engine
// reads the buffer to explain a failure. Only the thread running Festival
// touches it.

#include <string>

namespace engines::festival_output {

// Points Festival's streams here; before this they print nothing at all.
void Open();
// What Festival printed since the last Take (its last few kilobytes), and
// forgets it.
std::string Take();

}  // namespace engines::festival_output
