// SPDX-License-Identifier: GPL-3.0-or-later
#include "Syllables.h"

#include "Letters.h"

namespace russian {

// Counts how many consonants of the run between two vowels stay with the first: a leading й
// followed by another consonant, then a sonorant directly followed by an obstruent. [й, obstruent]
// gives 1, [sonorant, obstruent] 1, [й, sonorant, obstruent] 2, [obstruent, sonorant] and a single
// consonant 0.
int ConsonantsClosing(std::span<const ConsonantKind> between) {
  const std::size_t n = between.size();
  std::size_t left = 0;
  if (n >= 2 && between[0] == ConsonantKind::J) left = 1;
  if (left + 1 < n && between[left] == ConsonantKind::Sonorant && between[left + 1] == ConsonantKind::Obstruent)
    ++left;
  return static_cast<int>(left);
}

namespace {

// Besides й and the four sonorants, every consonant letter, в included, counts as an obstruent;
// the caller skips ь and ъ.
ConsonantKind KindOf(char32_t c) {
  switch (c) {
    case U'й': return ConsonantKind::J;
    case U'м': case U'н': case U'л': case U'р': return ConsonantKind::Sonorant;
    default: return ConsonantKind::Obstruent;
  }
}

}  // namespace

std::vector<std::u32string> Syllabify(std::u32string_view letters) {
  std::vector<std::size_t> nuclei;
  for (std::size_t i = 0; i < letters.size(); ++i)
    if (IsVowelLetter(letters[i])) nuclei.push_back(i);
  // Zero or one vowel: the whole word, even an empty one, is a single syllable.
  if (nuclei.size() <= 1) return {std::u32string(letters)};

  std::vector<std::size_t> starts{0};
  for (std::size_t k = 0; k + 1 < nuclei.size(); ++k) {
    // The consonants between two nuclei, each with the signs after it.
    std::vector<ConsonantKind> kinds;
    std::vector<std::size_t> begins;
    for (std::size_t i = nuclei[k] + 1; i < nuclei[k + 1]; ++i) {
      // A sign is left out of the run, so it stays behind the consonant before it in the same
      // syllable.
      if (letters[i] == U'ь' || letters[i] == U'ъ') continue;
      kinds.push_back(KindOf(letters[i]));
      begins.push_back(i);
    }
    const auto left = static_cast<std::size_t>(ConsonantsClosing(kinds));
    // Only two vowels side by side leave no consonant, and then the next syllable starts at its
    // own vowel. "пакута" splits before к and т: па, ку, та.
    starts.push_back(left < begins.size() ? begins[left] : nuclei[k + 1]);
  }
  std::vector<std::u32string> out;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // Consonants before the first vowel join the first syllable, those after the last vowel the
    // last one.
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : letters.size();
    out.emplace_back(letters.substr(starts[k], end - starts[k]));
  }
  return out;
}

std::string Hyphenate(std::u32string_view letters, std::string_view separator) {
  std::string out;
  for (const std::u32string& s : Syllabify(letters)) {
    if (!out.empty()) out += separator;
    out += Encode(s);
  }
  return out;
}

}  // namespace russian
