// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a text file becomes lines: the syllable file and the batch file both
// go through here.

#include <cstdint>
#include <string>
#include <string_view>

#include "Text.h"

namespace text {

// Larger files are refused rather than read: no list a person writes comes near it.
inline constexpr std::uint64_t kMaxTextFileBytes = 64ull * 1024 * 1024;

// Bytes of a whole file to lines. The start of the file decides the encoding: a
// UTF-16 byte-order mark (little- or big-endian) means UTF-16; otherwise
// valid UTF-8 (a byte-order mark dropped) is taken as it is, and anything
// else is Windows-1251. A zero byte outside UTF-16, or a zero character in
// it, is refused with an input error: such bytes are not text.
// A line ends at CR, LF or CR LF; a last line without a break counts; a break
// at the very end adds no empty line; empty lines inside stay.
TStringList SplitLines(std::string_view bytes);

// Reads the whole file and replaces `list` with its lines. Only a regular
// file of at most kMaxTextFileBytes that holds text is read: anything else
// (a folder, a pipe, a device, a bigger or binary file) is refused at once
// with an input error naming it. A file that cannot be opened or read gives a
// world error naming it. On any error `list` is left as it was.
void LoadFromFile(TStringList& list, const std::string& path);

}  // namespace text
