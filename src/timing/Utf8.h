// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code points of UTF-8 text, for the labels of this folder.

#include <cstddef>
#include <string>
#include <string_view>

namespace timing::utf8 {

// The code point at `pos`, moving `pos` past it. A byte that does not begin
// a well-formed sequence (overlong forms and surrogates included) gives
// U+FFFD and moves past that byte alone.
char32_t Next(std::string_view text, std::size_t& pos);

// `text` with each ill-formed byte replaced by U+FFFD.
std::string Valid(std::string_view text);

void Append(std::string& out, char32_t c);

}  // namespace timing::utf8
