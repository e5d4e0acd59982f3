// SPDX-License-Identifier: GPL-3.0-or-later
#include "Letters.h"

#include "Error.h"

namespace russian {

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

bool IsConsonantLetter(char32_t c) { return IsLetter(c) && !IsVowelLetter(c) && c != U'ь' && c != U'ъ'; }

bool IsIotatedLetter(char32_t c) { return c == U'е' || c == U'ё' || c == U'ю' || c == U'я'; }

char32_t ToLower(char32_t c) {
  if (c >= U'А' && c <= U'Я') return c + (U'а' - U'А');
  if (c == U'Ё') return U'ё';
  return c;
}

std::u32string Decode(std::string_view utf8, bool lower) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) c = b;
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1Fu; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0Fu; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07u; extra = 3; }
    else { out += U'\uFFFD'; ++i; continue; }
    if (i + static_cast<std::size_t>(extra) >= utf8.size() && extra > 0) {
      out += U'\uFFFD';
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((cont & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (cont & 0x3Fu);
    }
    if (!ok) { out += U'\uFFFD'; ++i; continue; }
    out += lower ? ToLower(c) : c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string Encode(std::u32string_view letters) {
  std::string out;
  out.reserve(letters.size() * 2);
  for (const char32_t c : letters) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u32string WordLetters(std::string_view word) {
  std::u32string letters = Decode(word);
  if (letters.empty()) throw kelvora::InputError("Пустое слово: нужны русские буквы");
  for (const char32_t c : letters)
    if (!IsLetter(c))
      throw kelvora::InputError("В слове " + kelvora::Quote(word) + " есть не русская буква: " +
                                kelvora::Quote(Encode(std::u32string(1, c))));
  return letters;
}

}  // namespace russian
