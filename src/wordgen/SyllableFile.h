// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the syllable file lies: beside the running executable.

#include <string>

namespace wordgen {

inline constexpr const char* kSyllableFileName = "slogi.txt";

// The folder of the running executable, links resolved, with a trailing '/'.
// Linux file names are case-sensitive, so its case is kept.
std::string ExecutableDir();

}  // namespace wordgen
