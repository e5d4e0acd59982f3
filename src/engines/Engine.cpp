// SPDX-License-Identifier: GPL-3.0-or-later
#include "Engine.h"

#include "Text.h"

namespace engines {

bool IsVowelLabel(std::string_view ipa) {
  static constexpr std::u32string_view kVowels = U"aeiouyæøœɐɑɒɔəɘɚɛɜɞɤɨɪɯɵʉʊʌʏ";
  // NextCodePoint advances at. The label counts as a vowel if any of its code points is in
  // kVowels, so "ˈa" or "aː" count too.
  for (std::size_t at = 0; at < ipa.size();)
    if (kVowels.find(text::NextCodePoint(ipa, at)) != std::u32string_view::npos) return true;
  return false;
}

}  // namespace engines
