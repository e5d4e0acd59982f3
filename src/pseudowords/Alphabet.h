// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Letters as small numbers, for tables and automata: а = 1 … я = 32 in
// code point order, ё = 33, and 0 for the edge of a word.

#include <cstdint>
#include <string>
#include <string_view>

namespace pseudowords {

inline constexpr int kLetterCodes = 34;
inline constexpr std::uint8_t kEdge = 0;
// Follows the spelling key of an abbreviation (ЧП, ВУЗ) in the spelling
// automaton, so that forms and abbreviations share it and still differ.
inline constexpr std::uint8_t kAbbreviationMark = 0xFF;

// 0 for anything that is not a lower-case Russian letter.
constexpr std::uint8_t LetterCode(char32_t c) {
  if (c >= U'а' && c <= U'я') return static_cast<std::uint8_t>(c - U'а' + 1);
  return c == U'ё' ? 33 : 0;
}
constexpr char32_t LetterOf(std::uint8_t code) {
  return code == 33 ? U'ё' : static_cast<char32_t>(U'а' + code - 1);
}

// How spelling is compared with the dictionary: case is already gone, and ё
// counts as е, as Russian is mostly printed.
inline std::string SpellingKey(std::u32string_view letters) {
  std::string key;
  key.reserve(letters.size());
  for (const char32_t c : letters) key += static_cast<char>(LetterCode(c == U'ё' ? U'е' : c));
  return key;
}

}  // namespace pseudowords
