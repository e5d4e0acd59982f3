// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stress.h"

#include <stdexcept>

#include "Error.h"
#include "Letters.h"

namespace russian {

// '+' sets pending, and the next code point must then be a vowel letter; its stress index is the
// number of vowel letters already read, so "пак+ута" gets stress 1 from the one vowel in "пак".
MarkedWord ParseMarked(std::string_view word) {
  const std::u32string all = Decode(word);
  MarkedWord out;
  out.letters.reserve(all.size());
  bool pending = false;
  for (const char32_t c : all) {
    if (c == U'+') {
      // A second mark is caught whether the first is still waiting for its vowel or already
      // placed.
      if (pending || out.stress >= 0)
        throw kelvora::InputError(
            kelvora::Format(kelvora::Tr("The word {1} has more than one stress mark “+”"), kelvora::Quote(word)));
      pending = true;
      continue;
    }
    // Tested before the pending mark, so "+1" reports the 1 as not Russian rather than the
    // misplaced mark.
    if (!IsLetter(c))
      throw kelvora::InputError(kelvora::Format(kelvora::Tr("The word {1} has a letter that is not Russian: {2}"),
                                                kelvora::Quote(word), kelvora::Quote(Encode(std::u32string(1, c)))));
    if (pending) {
      if (!IsVowelLetter(c))
        throw kelvora::InputError(
            kelvora::Format(kelvora::Tr("In the word {1} the stress mark “+” does not stand before a vowel letter"),
                            kelvora::Quote(word)));
      out.stress = CountSyllables(out.letters);
      pending = false;
    }
    out.letters += c;
  }
  if (pending)
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("In the word {1} the stress mark “+” stands at the end, not before a vowel"),
                        kelvora::Quote(word)));
  // Reached only by an empty word: a word of marks alone has already thrown above.
  if (out.letters.empty()) throw kelvora::InputError(kelvora::Tr("An empty word: Russian letters are needed"));
  return out;
}

namespace {

// Whether the bytes at `at` begin a Russian vowel letter, either case.
bool VowelAt(std::string_view text, std::size_t at) {
  // Russian letters take two UTF-8 bytes, so two bytes decide; substr clamps at the end of the
  // text, and a cut-off or foreign sequence does not decode to a vowel letter.
  const std::u32string next = Decode(text.substr(at, 2));
  return !next.empty() && IsVowelLetter(ToLower(next[0]));
}

}  // namespace

std::string StripMarks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != kStressMark || !VowelAt(text, i + 1)) out += text[i];
  return out;
}

bool HasMarks(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == kStressMark && VowelAt(text, i + 1)) return true;
  return false;
}

std::string Mark(std::u32string_view letters, int stress) {
  if (stress < 0) return Encode(letters);
  // For "пакута" with stress 1 the у sits at index 3, giving "пак+ута".
  const std::size_t at = VowelPosition(letters, stress);
  if (at == std::u32string_view::npos) throw std::out_of_range("no such vowel to stress");
  std::u32string marked(letters.substr(0, at));
  marked += U'+';
  marked += letters.substr(at);
  return Encode(marked);
}

int CountSyllables(std::u32string_view letters) {
  int n = 0;
  for (const char32_t c : letters) n += IsVowelLetter(c) ? 1 : 0;
  return n;
}

std::size_t VowelPosition(std::u32string_view letters, int vowel) {
  if (vowel < 0) return std::u32string_view::npos;
  for (std::size_t i = 0; i < letters.size(); ++i)
    if (IsVowelLetter(letters[i]) && vowel-- == 0) return i;
  return std::u32string_view::npos;
}

std::optional<int> ImpliedStress(std::u32string_view letters) {
  // yo keeps the index of the latest ё but is used only when yos shows there was exactly one.
  int vowels = 0, yo = -1, yos = 0;
  for (const char32_t c : letters) {
    if (!IsVowelLetter(c)) continue;
    if (c == U'ё') {
      yo = vowels;
      ++yos;
    }
    ++vowels;
  }
  // A single ё wins before the one-syllable rule; with two or more ё nothing is implied.
  if (yos == 1) return yo;
  if (vowels == 1) return 0;
  return std::nullopt;
}

int StressOf(const MarkedWord& word) {
  const std::optional<int> implied = ImpliedStress(word.letters);
  const bool hasYo = word.letters.find(U'ё') != std::u32string::npos;
  if (word.stress >= 0) {
    // With a ё present, an implied stress can only come from a single ё, so only that case is
    // checked; the word is quoted with its own mark.
    if (hasYo && implied && *implied != word.stress)
      throw kelvora::InputError(kelvora::Format(
          kelvora::Tr("In the word {1} the stress is marked on another vowel than “ё”, and “ё” is always stressed"),
          kelvora::Quote(Mark(word.letters, word.stress))));
    return word.stress;
  }
  // An unmarked word takes its stress from one ё or its only vowel; otherwise it is quoted without
  // marks.
  if (implied) return *implied;
  throw kelvora::InputError(
      kelvora::Format(kelvora::Tr("The word {1} has no stress marked: put “+” before the stressed vowel"),
                      kelvora::Quote(Encode(word.letters))));
}

}  // namespace russian
