// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What counts as a legal Russian word, learned from the dictionary
// (Tables.h), with a few rules by hand where the dictionary cannot say.
//
// A word of lower-case letters is legal when
//   1. it has a vowel;
//   2. each of its letter pairs, the word's start and end counting as a
//      letter (^с, а$), occurs in at least `minEntries` dictionary entries;
//   3. each of its stretches (Tables.h) occurs as such, same letters and
//      same place (start, between two vowels, end), in at least
//      `minEntries` entries: so "ст" is fine between а and о only if some
//      words have "асто", and a word may end in "ость" only if some end so;
//   4. and by hand, for signs and letters the dictionary spells
//      inconsistently or abbreviations misuse: ъ stands only between a
//      consonant letter other than й and one of е ё ю я; ь only after a
//      consonant letter other than й and never before а у ы э й ь ъ; no word
//      begins with ь ъ ы; й never precedes ь ъ й ы; no letter stands three
//      times in a row;
//   5. ё occurs at most once, and only in the stressed syllable (Russian
//      writes ё only under stress).
// With minEntries = 3 (the build's default), a pair or stretch found in
// only one or two entries (a loanword, a name) does not make words legal.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Tables.h"

namespace pseudowords {

class Phonotactics {
 public:
  // Rules from `tables`, which must outlive this. `minEntries` 0 takes the
  // tables' own threshold.
  explicit Phonotactics(const Tables& tables, std::uint32_t minEntries = 0);

  std::uint32_t MinEntries() const { return minEntries_; }

  struct Verdict {
    bool legal = true;
    std::string broken;  // which rule the word breaks, in Russian, quoting the letters at fault
  };
  // Rules 1–5 for `letters`; with stress -1 rule 5 checks only that ё
  // occurs at most once.
  Verdict Check(std::u32string_view letters, int stress = -1) const;
  bool IsLegal(std::u32string_view letters, int stress = -1) const { return Check(letters, stress).legal; }

  // The legal stretches as weighted choices for drawing words link by
  // link: the stretches that begin a word; those that follow a vowel; those
  // that end a word after a vowel. Weights are entry counts. Within each
  // list, choices whose new vowel is ё come last, so a draw below
  // `withoutYo` never picks one.
  struct Choice {
    std::u32string consonants;  // the consonant letters (and signs) of the stretch
    char32_t vowel = 0;         // the vowel it leads to; 0 for an ending
    std::uint64_t upTo = 0;     // the running total of weights, this one included
  };
  struct Choices {
    std::vector<Choice> list;
    std::uint64_t withoutYo = 0;  // total weight of the choices without ё
    std::uint64_t total = 0;
  };
  const Choices& Beginnings() const { return beginnings_; }
  const Choices& After(char32_t vowel) const;
  const Choices& Endings(char32_t vowel) const;

  // How many distinct legal words of `syllables` syllables exist with at
  // most one ё (for a message about running out).
  double CountLegalWords(int syllables) const;

  // Rule 4 alone, for a finished word: "" when kept, else what breaks.
  std::string HandRuleBroken(std::u32string_view letters) const;

 private:
  const Tables& tables_;
  std::uint32_t minEntries_;
  std::unordered_map<std::u32string, std::uint32_t> legal_[3];  // stretches by kind, entry counts
  Choices beginnings_;
  std::vector<Choices> after_, endings_;  // by vowel index
};

// Index 0–9 of a vowel letter in "аеёиоуыэюя", -1 for others.
int VowelIndex(char32_t c);

}  // namespace pseudowords
