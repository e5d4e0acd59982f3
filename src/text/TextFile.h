#pragma once
// How a text file becomes lines: the syllable file and the batch file both
// go through here.

#include <string>
#include <string_view>

#include "Text.h"

namespace text {

// Bytes of a whole file to lines. A zero byte ends the text. Valid UTF-8 (a
// byte-order mark dropped) is taken as it is; anything else is Windows-1251.
// A line ends at CR, LF or CR LF; a last line without a break counts; a break
// at the very end adds no empty line; empty lines inside stay.
TStringList SplitLines(std::string_view bytes);

// Reads the whole file and replaces `list` with its lines. If the file cannot
// be opened or read, throws an error naming the file and `list` is
// left as it was.
void LoadFromFile(TStringList& list, const std::string& path);

}  // namespace text
