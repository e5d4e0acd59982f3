// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a text file becomes lines: the syllable file, the batch file and text
// on standard input all go through here.

#include <atomic>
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
// else is Windows-1251. Refused with an input error naming the line and the
// byte: a zero byte outside UTF-16 or a zero character in it (such bytes are
// not text); bytes that are nearly all UTF-8 but not quite (at least four in
// five of the bytes above 0x7F form UTF-8 characters), which would otherwise
// come out garbled as Windows-1251; the byte 0x98, which Windows-1251 leaves
// undefined; in UTF-16, an odd byte at the end or half of a surrogate pair.
// A line ends at CR, LF or CR LF; a last line without a break counts; a break
// at the very end adds no empty line; empty lines inside stay.
TStringList SplitLines(std::string_view bytes);

// Reads the whole file and replaces `list` with its lines. Only a regular
// file of at most kMaxTextFileBytes that holds text is read: anything else
// (a folder, a pipe, a device, a bigger or binary file) is refused at once
// with an input error naming it. A file that cannot be opened or read gives a
// world error naming it. On any error `list` is left as it was.
void LoadFromFile(TStringList& list, const std::string& path);

// Standard input (descriptor `fd`) by the same rules as a file, except that
// a pipe, a terminal or a device is what it usually is and so is read: it is
// refused once more than kMaxTextFileBytes come, or at once when it is not
// text, and a folder is refused as the user's mistake. A failed read is a
// world error. Throws kelvora::Stopped within a tenth of a second of `stop`
// turning true, however long the writer keeps it waiting.
TStringList ReadStandardInput(const std::atomic<bool>& stop, int fd = 0);

}  // namespace text
