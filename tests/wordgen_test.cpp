// SPDX-License-Identifier: GPL-3.0-or-later
// Syllables, words and the generator.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "Errors.h"
#include "SyllableFile.h"
#include "Text.h"
#include "WordGen.h"

namespace {

// Matches by converting each table entry from UTF-8 to UTF-16 and comparing it whole with the
// one-unit letter.
bool IsVowel(std::u16string_view letter) {
  return std::any_of(wordgen::Vowels.begin(), wordgen::Vowels.end(),
                     [&](std::string_view v) { return text::Utf8ToUtf16(v) == letter; });
}
bool IsConsonant(std::u16string_view letter) {
  return std::any_of(wordgen::Consonants.begin(), wordgen::Consonants.end(),
                     [&](std::string_view c) { return text::Utf8ToUtf16(c) == letter; });
}

// Two letters, one of each table, in either order.
bool IsSyllable(const std::string& s) {
  // Converts to UTF-16 because a Cyrillic letter takes two bytes in UTF-8 but one UTF-16 unit, so
  // a two-letter syllable has size 2 here.
  const std::u16string u = text::Utf8ToUtf16(s);
  if (u.size() != 2) return false;
  const std::u16string_view a(u.data(), 1), b(u.data() + 1, 1);
  return (IsConsonant(a) && IsVowel(b)) || (IsVowel(a) && IsConsonant(b));
}

TEST(Pool, FiftySyllablesAndEveryLetterTurnsUp) {
  // Starts non-empty, so the size check below shows DrawPool replaces the old contents rather than
  // appending to them.
  text::TStringList pool{"старое"};
  std::set<std::u16string> seen;
  // Two hundred draws of 50 give enough samples for every letter of both tables to appear.
  for (int run = 0; run < 200; ++run) {
    wordgen::DrawPool(pool, wordgen::kPoolSize);
    ASSERT_EQ(pool.size(), 50u);
    for (const std::string& s : pool) {
      ASSERT_TRUE(IsSyllable(s)) << s;
      const std::u16string u = text::Utf8ToUtf16(s);
      seen.insert(u.substr(0, 1));
      seen.insert(u.substr(1, 1));
    }
  }
  // Expects the vowel and consonant tables together to yield 33 distinct letters.
  EXPECT_EQ(seen.size(), 33u);
  EXPECT_TRUE(seen.count(u"я") && seen.count(u"ъ") && seen.count(u"ё"));
}

TEST(Word, IsTheChosenNumberOfPoolSyllables) {
  text::TStringList pool;
  wordgen::DrawPool(pool, wordgen::kPoolSize);
  const std::string word = wordgen::BuildWord(pool, 5);
  const std::u16string u = text::Utf8ToUtf16(word);
  // Five two-letter syllables give 10 UTF-16 units.
  ASSERT_EQ(u.size(), 10u);
  for (std::size_t i = 0; i < 10; i += 2) {
    const std::string syllable = text::Utf16ToUtf8(u.substr(i, 2));
    EXPECT_NE(std::find(pool.begin(), pool.end(), syllable), pool.end()) << syllable;
  }
  // A zero or negative count yields an empty word instead of failing.
  EXPECT_EQ(wordgen::BuildWord(pool, 0), "");
  EXPECT_EQ(wordgen::BuildWord(pool, -3), "");
}

TEST(Random, DrawBelowIsTheRawOutputWithTheUnevenTopRejected) {
  // std::mt19937 seeded 5489 starts 3499211612, 581869302, 3890346734: fixed
  // by the standard, so these draws hold on every standard library.
  struct Case {
    std::uint32_t n, expected;
  };
  for (const Case c : {Case{1000, 3499211612u % 1000}, Case{1, 0},
                       // Above 2^31 + 1 almost half the outputs are refused: the first is.
                       Case{2147483649u, 581869302u}}) {
    // Each case gets a fresh generator. For n = 2147483649 twice n exceeds 2^32, so every output
    // of at least n is refused: 3499211612 is skipped and 581869302 is returned as is.
    std::mt19937 g(5489);
    EXPECT_EQ(wordgen::DrawBelow(g, c.n), c.expected) << c.n;
  }
  // Equal seeds must give equal pools and words, so a caller-supplied generator makes output
  // reproducible.
  std::mt19937 a(7), b(7);
  text::TStringList poolA, poolB;
  wordgen::DrawPool(poolA, wordgen::kPoolSize, a);
  wordgen::DrawPool(poolB, wordgen::kPoolSize, b);
  EXPECT_EQ(poolA, poolB);
  EXPECT_EQ(wordgen::BuildWord(poolA, 5, a), wordgen::BuildWord(poolB, 5, b));
}

TEST(SyllableCount, TextsAndTheLimit) {
  EXPECT_EQ(wordgen::ParseSyllableCount("5"), 5);
  EXPECT_EQ(wordgen::ParseSyllableCount("-3"), -3);
  // The limit is 100000: that text is accepted and "100001" below is not.
  EXPECT_EQ(wordgen::ParseSyllableCount("100000"), wordgen::kMaxSyllables);
  // Non-numbers, empty text, and values beyond the limit or beyond int all throw an Input fault
  // that quotes the text in «».
  for (const std::string bad : {"abc", "", "100001", "2147483647", "99999999999"}) {
    EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { wordgen::ParseSyllableCount(bad); }, kelvora::Fault::Input,
                                               {"«" + bad + "»"}))
        << bad;
  }
}

TEST(SyllableFile, ExecutableDirHoldsTheRunningProgram) {
  const std::string dir = wordgen::ExecutableDir();
  // The trailing slash lets a file name be appended directly.
  ASSERT_TRUE(dir.ends_with('/'));
  EXPECT_TRUE(std::filesystem::exists(dir + "wordgen_test"));
}

}  // namespace
