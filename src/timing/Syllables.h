// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Russian syllables from IPA phones, after Avanesov's rule of rising
// sonority:
//
// - Each vowel is the nucleus of one syllable; a phone whose label holds a
//   vowel symbol anywhere ("a", "ʲa", "ja") or a syllabic mark (U+0329,
//   U+030D) is a vowel. A stretch without a vowel is one syllable.
// - Consonants before the first vowel open the first syllable; those after
//   the last vowel close the last.
// - Between two vowels the following syllable takes the longest end of the
//   consonant cluster whose sonority does not fall towards its vowel, on
//   the scale obstruent < sonorant (m n l r and the like, hard or soft) <
//   [j] (and the other glides); the rest closes the preceding syllable.
//   So: ма-ма, се-стра, ка-пля, о-тбыть, чу-вство, во-лна, ко-мна-та,
//   ка-сса, but кор-ка, лам-па, кон-фе-та, ан-дрей, вой-на, бодр-ство.
// - A phone made only of modifier letters or diacritics (eSpeak NG's
//   separate "ʲ") belongs with the phone before it.
//
// Classes go by a label's first letter that is not a modifier: vowels as
// above; sonorants m ɱ n ɳ ɲ ŋ ɴ l ɫ ɭ ʎ ʟ ɺ r ɾ ɽ ɹ ɻ ʀ ʋ; glides j ɥ w
// ɰ; any other letter is an obstruent.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace timing {

enum class SoundClass { Obstruent, Sonorant, Glide, Vowel, Modifier };

SoundClass Classify(std::string_view ipa);

// For the phones of one stretch of speech (no pauses among them, labels not
// empty), the index of the first phone of each syllable, in increasing
// order: 0 first, unless `phones` is empty.
std::vector<std::size_t> SyllableStarts(const std::vector<std::string>& phones);

}  // namespace timing
