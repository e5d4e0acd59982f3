// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions of the program's text. Text inside the program is UTF-8; the
// speech layer takes UTF-16; files written on Windows are Windows-1251.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Ordered list of lines that keeps duplicates and is never sorted.
using TStringList = std::vector<std::string>;

// Invalid sequences become U+FFFD, so any bytes convert without failing.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

bool IsValidUtf8(std::string_view bytes);

// Appends code point `cp` (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// The code point at `pos`, moving `pos` past it. A byte that does not begin
// a well-formed sequence (overlong forms and surrogates included) gives
// U+FFFD and moves past that byte alone.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);

// `bytes` with each byte that is not well-formed UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// Length in bytes of the space character (Unicode's spaces and tabs, line
// breaks aside) at the start of UTF-8 `s`, or 0.
std::size_t SpaceAt(std::string_view s);
// `s` without the space characters at its ends.
std::string_view TrimSpaces(std::string_view s);

// Windows-1251 bytes to UTF-8, through iconv.
std::string Cp1251ToUtf8(std::string_view bytes);

// A decimal integer: an optional + or - and digits, nothing else (no
// spaces). Throws an input error naming the text when it is not one, or
// when it lies outside lo..hi (however many digits it has).
std::int64_t ParseInteger(std::string_view s, std::int64_t lo, std::int64_t hi);

}  // namespace text
