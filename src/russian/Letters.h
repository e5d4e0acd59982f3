// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Russian alphabet as this library sees it: words are sequences of the
// 33 lower-case letters, one char32_t each.

#include <string>
#include <string_view>

namespace russian {

// а–я and ё, lower case only.
bool IsLetter(char32_t c);
// а е ё и о у ы э ю я: each is one syllable.
bool IsVowelLetter(char32_t c);
// б–щ and й: letters that stand for a consonant; ь and ъ are neither.
bool IsConsonantLetter(char32_t c);
// е ё ю я: these stand for j + vowel where no consonant precedes them.
bool IsIotatedLetter(char32_t c);

// А–Я and Ё to lower case; anything else as it is.
char32_t ToLower(char32_t c);

// UTF-8 to code points, Russian capitals lowered unless `lower` is false;
// invalid bytes become U+FFFD.
std::u32string Decode(std::string_view utf8, bool lower = true);
std::string Encode(std::u32string_view letters);

// `word` as lower-case letters. Throws an input error quoting the word when
// it is empty or holds anything but Russian letters.
std::u32string WordLetters(std::string_view word);

}  // namespace russian
