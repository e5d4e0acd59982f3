// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dividing a word into syllables.
//
// Every vowel letter is the nucleus of one syllable. Consonants before the
// first vowel belong to the first syllable, those after the last to the
// last. Between two vowels, ь and ъ stay with the consonant before them and
// the consonants are divided so that syllables are open where they can be
// and sonority rises towards each nucleus:
//   - all of them begin the next syllable ("ко-шка", "се-стра", "се-мья"),
//   - except that й closes the syllable when a consonant follows it
//     ("май-ка", but "ма-йор"),
//   - and then a sonorant (м н л р) closes it too when an obstruent follows
//     it ("кар-та", "сум-ка"; but "ко-мна-та", "ве-тра").
// The same rule divides a phone string (see Pronunciation.h), with j for й.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace russian {

enum class ConsonantKind { J, Sonorant, Obstruent };

// How many of the consonants between two nuclei close the first syllable.
int ConsonantsClosing(std::span<const ConsonantKind> between);

// The syllables of a word of lower-case letters, in order; joined they give
// the word back. A word without a vowel is one syllable.
std::vector<std::u32string> Syllabify(std::u32string_view letters);

// The word with `separator` between its syllables, in UTF-8: "па-ку-та".
std::string Hyphenate(std::u32string_view letters, std::string_view separator = "-");

}  // namespace russian
