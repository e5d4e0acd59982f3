// SPDX-License-Identifier: GPL-3.0-or-later
#include "Syllables.h"

#include <algorithm>
#include <array>

#include "Text.h"

namespace timing {
namespace {

// Vowel symbols. Classify calls a phone a vowel when any of its code points is here, not only its
// first, so labels such as "ʲa" or "ja" count as vowels.
constexpr std::array<char32_t, 38> kVowels{
    U'i', U'y', U'ɨ', U'ʉ', U'ɯ', U'u', U'ɪ', U'ʏ', U'ʊ', U'e', U'ø', U'ɘ', U'ɵ', U'ɤ', U'o', U'ə', U'ɛ', U'œ', U'ɜ',
    U'ɞ', U'ʌ', U'ɔ', U'æ', U'ɐ', U'a', U'ɶ', U'ɑ', U'ɒ', U'ᵻ', U'ᵿ', U'ɚ', U'ɝ', U'ɩ', U'ä', U'ë', U'ï', U'ö', U'ü'};
constexpr std::array<char32_t, 19> kSonorants{U'm', U'ɱ', U'n', U'ɳ', U'ɲ', U'ŋ', U'ɴ', U'l', U'ɫ', U'ɭ',
                                              U'ʎ', U'ʟ', U'ɺ', U'r', U'ɾ', U'ɽ', U'ɹ', U'ɻ', U'ʋ'};
constexpr std::array<char32_t, 4> kGlides{U'j', U'ɥ', U'w', U'ɰ'};

template <std::size_t N>
bool In(const std::array<char32_t, N>& set, char32_t c) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// U+0329 and U+030D, the combining vertical lines below and above, make a consonant syllabic, so
// its phone counts as a vowel nucleus.
bool IsSyllabicMark(char32_t c) { return c == 0x0329 || c == 0x030D; }

// Marks that change a sound without being one: length, palatalization,
// stress, tie bars, combining diacritics, joiners, spaces.
bool IsModifier(char32_t c) {
  return c == U' ' || (c >= 0x02B0 && c <= 0x02FF) || (c >= 0x0300 && c <= 0x036F) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1D2C && c <= 0x1D6A) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x200B && c <= 0x200D) || c == 0x2060;
}

// Sonority rank, higher for more sonorous. Vowel and Modifier both fall to 3, but SyllableStarts
// skips modifiers, and 3 serves only as the starting ceiling, above which no consonant rises.
int Sonority(SoundClass c) {
  switch (c) {
    case SoundClass::Obstruent: return 0;
    case SoundClass::Sonorant: return 1;
    case SoundClass::Glide: return 2;
    default: return 3;
  }
}

}  // namespace

// A vowel or syllabic mark anywhere returns at once. Otherwise the first code point that is not a
// modifier decides the class. A label made only of modifiers, or an empty one, is a Modifier.
SoundClass Classify(std::string_view ipa) {
  char32_t base = 0;
  for (std::size_t pos = 0; pos < ipa.size();) {
    const char32_t c = text::NextCodePoint(ipa, pos);
    if (In(kVowels, c) || IsSyllabicMark(c)) return SoundClass::Vowel;
    if (base == 0 && !IsModifier(c)) base = c;
  }
  if (base == 0) return SoundClass::Modifier;
  if (In(kSonorants, base)) return SoundClass::Sonorant;
  if (In(kGlides, base)) return SoundClass::Glide;
  return SoundClass::Obstruent;
}

std::vector<std::size_t> SyllableStarts(const std::vector<std::string>& phones) {
  if (phones.empty()) return {};
  std::vector<SoundClass> classes;
  std::vector<std::size_t> vowels;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    classes.push_back(Classify(phones[i]));
    if (classes.back() == SoundClass::Vowel) vowels.push_back(i);
  }
  // Start 0 gives consonants before the first vowel to the first syllable. Each later vowel adds
  // one start, so with no vowel or one vowel the result is {0}.
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < vowels.size(); ++k) {
    // Walk back from the vowel while sonority does not rise; a modifier
    // stays with the consonant before it.
    std::size_t onset = vowels[k];
    int ceiling = Sonority(SoundClass::Vowel);
    // Walks i down from just before vowel k to just after vowel k-1. For с е с т р а, with vowels
    // at 1 and 5, r, t and s each pass, so the onset is 2 (се-стра). For к о р к а, k passes and r
    // (1 > 0) stops the walk, so the onset is 3 (кор-ка).
    for (std::size_t i = vowels[k]; i-- > vowels[k - 1] + 1;) {
      // The onset does not move here. So a lone "ʲ" lands in whichever syllable takes the
      // consonant before it.
      if (classes[i] == SoundClass::Modifier) continue;
      // Equal sonority does not stop the walk, so a run of obstruents such as с т joins the next
      // syllable whole.
      if (Sonority(classes[i]) > ceiling) break;
      ceiling = Sonority(classes[i]);
      onset = i;
    }
    starts.push_back(onset);
  }
  return starts;
}

}  // namespace timing
