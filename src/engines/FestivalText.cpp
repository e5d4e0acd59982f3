// SPDX-License-Identifier: GPL-3.0-or-later
#include "FestivalText.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Error.h"
#include "Text.h"

namespace engines {
namespace {

std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(text::NextCodePoint(s, i));
  return out;
}

void Encode(char32_t cp, std::string& out) { text::AppendUtf8(out, cp); }

std::string Encode(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) Encode(cps[i], out);
  return out;
}

bool IsRussianVowel(char32_t c) {
  return std::u32string_view(U"аеёиоуыэюяАЕЁИОУЫЭЮЯ").find(c) != std::u32string_view::npos;
}

bool IsRussianLetter(char32_t c) { return (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё'; }

bool IsBlank(char32_t c) { return c == U' ' || c == U'\n'; }

// Signs that are neither letters nor punctuation the tokenizer knows: they
// part words and say nothing, as the voice has no words for them.
bool IsSymbol(char32_t c) {
  if (c < 0x80) return std::u32string_view(U"#$&*/<=>@\\^_|~").find(c) != std::u32string_view::npos;
  return (c >= 0x00A1 && c <= 0x00BF) || c == 0x00D7 || c == 0x00F7 ||  // Latin-1 signs
         (c >= 0x2016 && c <= 0x205E) ||                                 // general punctuation
         (c >= 0x2070 && c <= 0x2BFF) ||  // currency, letterlike (№), arrows, maths, shapes
         (c >= 0x3000 && c <= 0x303F) ||  // CJK punctuation
         (c >= 0x1F000 && c <= 0x1FAFF);  // emoji and pictographs
}

// One code point as the front end gets it: none, one or several.
void Map(char32_t c, bool stressMarked, std::vector<char32_t>& out) {
  if (c == 0x0306 || c == 0x0308) {  // a decomposed й or ё
    if (!out.empty()) {
      char32_t& base = out.back();
      const bool breve = c == 0x0306;
      if (base == (breve ? U'и' : U'е')) base = breve ? U'й' : U'ё';
      else if (base == (breve ? U'И' : U'Е')) base = breve ? U'Й' : U'Ё';
    }
    return;
  }
  if (c >= 0x0300 && c <= 0x036F) return;  // other diacritics, a stress accent among them
  switch (c) {
    case U'\n':
    case 0x2028:
    case 0x2029:
      out.push_back(U'\n');
      return;
    case 0x00A0: case 0x1680: case 0x202F: case 0x205F: case 0x3000:
      out.push_back(U' ');
      return;
    case 0x00AD: case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF:
      return;
    case 0x00AB: case 0x00BB: case 0x201C: case 0x201D: case 0x201E: case 0x201F:
    case 0x2033: case 0x2039: case 0x203A:
      out.push_back(U'"');
      return;
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032:
      out.push_back(U'\'');
      return;
    case 0x2026:
      out.insert(out.end(), {U'.', U'.', U'.'});
      return;
    case 0x2010: case 0x2011:
      out.push_back(U'-');
      return;
    case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
      out.insert(out.end(), {U' ', U'-', U' '});
      return;
    case U'%':  // the voice's lexicon has "%" as this word, but cannot look it up
      for (char32_t p : std::u32string_view(U" процент ")) out.push_back(p);
      return;
    case U'+':
      out.push_back(stressMarked ? U'+' : U' ');
      return;
    default:
      break;
  }
  if ((c >= 0x2000 && c <= 0x200A) || c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsSymbol(c))
    out.push_back(U' ');
  else if (c != 0xFE0E && c != 0xFE0F)  // emoji style selectors
    out.push_back(c);
}

}  // namespace

std::string FestivalReadable(const Text& text) {
  const std::vector<char32_t> in = Decode(text.utf8);
  std::vector<char32_t> mapped;
  mapped.reserve(in.size());
  for (char32_t c : in) Map(c, text.stressMarked, mapped);

  // Words: their length, and where stress marks may stand.
  for (std::size_t i = 0; i < mapped.size();) {
    if (IsBlank(mapped[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    int pluses = 0;
    while (end < mapped.size() && !IsBlank(mapped[end])) {
      if (mapped[end] == U'+') ++pluses;
      ++end;
    }
    const std::string word = Encode(mapped, i, end);
    if (end - i > kFestivalMaxWord)
      throw kelvora::InputError(
          kelvora::Format(kelvora::Tr("The word is longer than {1} characters, the Festival voice cannot read it: {2}"),
                          kFestivalMaxWord, kelvora::Quote(word)));
    if (pluses > 1)
      throw kelvora::InputError(kelvora::Format(
          kelvora::Tr("The word has two stress marks “+”, and a word has one stress: {1}"), kelvora::Quote(word)));
    for (std::size_t k = i; k < end; ++k)
      if (mapped[k] == U'+' && (k + 1 == end || !IsRussianVowel(mapped[k + 1])))
        throw kelvora::InputError(kelvora::Format(
            kelvora::Tr("The stress mark “+” must stand before a vowel letter: {1}"), kelvora::Quote(word)));
    i = end;
  }

  // The tokenizer takes punctuation off a token's ends only, and the letter
  // rules have no rule for it: "т.е." becomes "т. е.", brackets and quotes
  // stand alone.
  std::vector<char32_t> out;
  out.reserve(mapped.size() + mapped.size() / 8);
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const char32_t c = mapped[i];
    const bool last = i + 1 == mapped.size() || IsBlank(mapped[i + 1]);
    if (c == U'.' || c == U',' || c == U':' || c == U';' || c == U'!' || c == U'?') {
      out.push_back(c);
      if (!last) out.push_back(U' ');
    } else if (c == U'"' || c == U'`' || c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'{' ||
               c == U'}') {
      out.insert(out.end(), {U' ', c, U' '});
    } else {
      out.push_back(c);
    }
  }
  std::string result;
  result.reserve(out.size() * 2);
  for (char32_t c : out) Encode(c, result);
  return result;
}

std::vector<std::string> FestivalLettersToAsk(std::string_view readable) {
  std::vector<char32_t> seen;
  for (char32_t c : Decode(readable))
    if (c >= 0x80 && !IsRussianLetter(c) && std::find(seen.begin(), seen.end(), c) == seen.end())
      seen.push_back(c);
  std::vector<std::string> out;
  for (char32_t c : seen) {
    out.emplace_back();
    Encode(c, out.back());
  }
  return out;
}

std::string FestivalWordWith(std::string_view readable, std::string_view letter) {
  const std::size_t at = readable.find(letter);
  if (at == std::string_view::npos) return std::string(letter);
  const std::size_t from = readable.find_last_of(" \n", at);
  const std::size_t to = readable.find_first_of(" \n", at);
  const std::size_t begin = from == std::string_view::npos ? 0 : from + 1;
  return std::string(readable.substr(begin, to == std::string_view::npos ? std::string_view::npos : to - begin));
}

}  // namespace engines
