// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pseudo-word generator knows of real Russian, learned once from
// the hunspell-ru dictionary with every form its affix rules make
// (Affixes.h) and shipped as one data file.
//
// Learning reads each dictionary entry with all its forms. Forms with two
// or more capitals (ЧП, ВУЗ) are abbreviations: they are kept for spelling,
// not learned from. Other forms are lowered (names count: коля, лаос). Each
// distinct form is counted once, and each entry once for whatever any of
// its forms has: "entries" below is the number of dictionary entries with
// at least one form that has the thing, "forms" the number of times it
// occurs in the distinct forms.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "Dawg.h"

namespace pseudowords {

struct Counts {
  std::uint32_t entries = 0;
  std::uint32_t forms = 0;
};

// A stretch of a word between vowels (Phonotactics.h): the consonants
// before the first vowel with that vowel, two neighbouring vowels with the
// consonants between them, or the last vowel with the consonants after it.
enum class StretchKind : std::uint8_t { Initial, Medial, Final };

struct Stretch {
  StretchKind kind = StretchKind::Initial;
  std::u32string letters;
  Counts counts;
};

// The stretches of a word of lower-case letters, in order; none for a word
// without a vowel.
struct StretchView {
  StretchKind kind;
  std::u32string_view letters;
};
std::vector<StretchView> Stretches(std::u32string_view letters);

inline constexpr const char* kTablesFileName = "ru-pseudowords.dat";

struct Tables {
  std::uint32_t minEntries = 3;  // the legality threshold the build chose
  std::uint64_t entries = 0;     // dictionary entries read
  std::uint64_t forms = 0;       // distinct word forms learned from
  std::string source;            // what it was learned from, for people

  // Letter pairs, [first * kLetterCodes + second], kEdge for the edges.
  std::vector<Counts> pairs;
  // Every stretch seen, sorted by kind and letters.
  std::vector<Stretch> stretches;
  // SpellingKey of every form, and of every abbreviation + kAbbreviationMark.
  Dawg spellings;
  // SpellingKey of every form backwards, for searches from the end.
  Dawg reversedSpellings;
  // russian::ToPhonemic of every form (abbreviations are spelled out, not read).
  Dawg sounds;

  // Throws a world error naming the file when it cannot be written.
  void Save(const std::string& path) const;
  // Throws a world error naming the file when it is missing, unreadable or
  // not a table file of this version.
  static Tables Load(const std::string& path);
};

struct LearnOptions {
  std::uint32_t minEntries = 3;
  std::string source;
};

// Learns from a Hunspell dictionary (.dic and .aff, UTF-8, read as
// Affixes.h says). `formsOut`, when given, receives every form as the
// dictionary spells it, one a line, entry by entry. Throws
// std::runtime_error for an affix file it cannot read.
Tables Learn(std::istream& dic, std::istream& aff, const LearnOptions& options, std::ostream* formsOut = nullptr);

}  // namespace pseudowords
