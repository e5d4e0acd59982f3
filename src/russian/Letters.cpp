// SPDX-License-Identifier: GPL-3.0-or-later
#include "Letters.h"

#include "Error.h"
#include "Text.h"

namespace russian {

// The lower-case letters а–я form one contiguous Unicode range, but ё lies outside it and needs
// its own test.
bool IsLetter(char32_t c) { return (c >= U'а' && c <= U'я') || c == U'ё'; }

bool IsVowelLetter(char32_t c) {
  switch (c) {
    case U'а': case U'е': case U'ё': case U'и': case U'о':
    case U'у': case U'ы': case U'э': case U'ю': case U'я':
      return true;
    default:
      return false;
  }
}

// Leaves the 21 letters that are neither among the ten vowels nor one of the two signs ь ъ.
bool IsConsonantLetter(char32_t c) { return IsLetter(c) && !IsVowelLetter(c) && c != U'ь' && c != U'ъ'; }

bool IsIotatedLetter(char32_t c) { return c == U'е' || c == U'ё' || c == U'ю' || c == U'я'; }

char32_t ToLower(char32_t c) {
  // А–Я map to а–я by one constant offset; Ё does not share that offset and is mapped on its own.
  if (c >= U'А' && c <= U'Я') return c + (U'а' - U'А');
  if (c == U'Ё') return U'ё';
  return c;
}

std::u32string Decode(std::string_view utf8, bool lower) {
  std::u32string out;
  // Each code point takes at least one UTF-8 byte, so the byte count bounds the result.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = text::NextCodePoint(utf8, i);
    out += lower ? ToLower(c) : c;
  }
  return out;
}

std::string Encode(std::u32string_view letters) {
  std::string out;
  out.reserve(letters.size() * 2);
  for (const char32_t c : letters) text::AppendUtf8(out, c);
  return out;
}

std::u32string WordLetters(std::string_view word) {
  std::u32string letters = Decode(word);
  // Checked first because the loop below would let an empty word through.
  if (letters.empty()) throw kelvora::InputError(kelvora::Tr("An empty word: Russian letters are needed"));
  for (const char32_t c : letters)
    if (!IsLetter(c))
      throw kelvora::InputError(kelvora::Format(kelvora::Tr("The word {1} has a letter that is not Russian: {2}"),
                                                kelvora::Quote(word), kelvora::Quote(Encode(std::u32string(1, c)))));
  return letters;
}

}  // namespace russian
