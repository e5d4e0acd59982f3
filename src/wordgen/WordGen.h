// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Nonsense words from random Russian two-letter syllables.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "Text.h"

namespace wordgen {

inline constexpr std::array<std::string_view, 11> Vowels{"а", "е", "ё", "и", "й", "о",
                                                         "у", "ы", "э", "ю", "я"};
inline constexpr std::array<std::string_view, 22> Consonants{
    "б", "в", "г", "д", "ж", "з", "к", "л", "м", "н", "п",
    "р", "с", "т", "ф", "х", "ц", "ч", "ш", "щ", "ь", "ъ"};

// How many syllables Create draws into the pool.
inline constexpr int kPoolSize = 50;
// The most syllables one word may have: a larger word could not be held.
inline constexpr int kMaxSyllables = 100000;

// A uniform integer from 0 to n - 1 (n positive) taken from the raw 32-bit
// output of `generator` by rejection. std::mt19937's output is fixed by the
// standard while std::uniform_int_distribution's mapping differs between
// standard libraries, so a seed gives the same draws on every build.
// Inline, so the draws below the table sizes divide by constants.
inline std::uint32_t DrawBelow(std::mt19937& generator, std::uint32_t n) {
  constexpr std::uint64_t kSpan = std::uint64_t{1} << 32;
  // Outputs at or above the last whole multiple of n would favour small values.
  const std::uint64_t cut = kSpan - kSpan % n;
  std::uint64_t r = 0;
  do r = static_cast<std::uint64_t>(generator()) & 0xFFFFFFFFu;
  while (r >= cut);
  return static_cast<std::uint32_t>(r % n);
}

// The one pseudo-random generator of the process.
// Seeds it from the clock.
void Randomize();

// One syllable: consonant + vowel or vowel + consonant, with even odds.
std::string DrawSyllable(std::mt19937& generator);

// Replaces `pool` with `count` freshly drawn syllables.
void DrawPool(text::TStringList& pool, int count);
void DrawPool(text::TStringList& pool, int count, std::mt19937& generator);

// `n` syllables drawn from `pool` with replacement, joined with nothing
// between them; empty for n <= 0. The pool must not be empty when n > 0.
std::string BuildWord(const text::TStringList& pool, int n);
std::string BuildWord(const text::TStringList& pool, int n, std::mt19937& generator);

// A list of pseudo-words. Each is made as Create makes one: a fresh pool of
// kPoolSize drawn syllables, then `syllables` draws from it; or, with a
// syllable list given, `syllables` draws from that list.
struct WordRequest {
  std::uint64_t count = 0;
  int syllables = 5;
  std::uint32_t seed = 0;
  bool unique = false;
  text::TStringList syllableList;  // empty: drawn pools
};

// Emits `request.count` words. Words for which `refuse` says true (a real
// word) are drawn again, and with `unique` so are repeats. Throws an input
// error saying how many of how many words were made when the request cannot
// be met (too few distinct words exist).
void MakeWords(const WordRequest& request, const std::function<bool(const std::string&)>& refuse,
               const std::function<void(const std::string&)>& emit);

// The syllable box's text as a count. Throws naming the text when it is not
// a decimal integer or is above kMaxSyllables.
int ParseSyllableCount(const std::string& s);

}  // namespace wordgen
