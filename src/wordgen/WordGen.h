#pragma once
// Nonsense words from random Russian two-letter syllables.

#include <array>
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

// The one pseudo-random generator of the process.
// Seeds it from the clock.
void Randomize();
// A uniform integer from 0 to n - 1; n must be positive.
int Random(int n);

// One syllable: consonant + vowel or vowel + consonant, with even odds.
std::string DrawSyllable();

// Replaces `pool` with `count` freshly drawn syllables.
void DrawPool(text::TStringList& pool, int count);

// `n` syllables drawn from `pool` with replacement, joined with nothing
// between them; empty for n <= 0. The pool must not be empty when n > 0.
std::string BuildWord(const text::TStringList& pool, int n);

// The syllable box's text as a count. Throws naming the text when it is not
// a decimal integer or is above kMaxSyllables.
int ParseSyllableCount(const std::string& s);

}  // namespace wordgen
