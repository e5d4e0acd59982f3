// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table a methods section needs: one row per pseudo-word with its
// stress, shape, sound and how word-like it is.
//
// Columns, in this order:
//   word            the word with its stress mark, "пак+ута"
//   syllables       vowel letters
//   division        its syllables (russian/Syllables.h), "па-ку-та"
//   skeleton        C and V per letter segment (Generator.h), "CVCVCV"
//   stress          the stressed syllable, from 1
//   ipa             as spoken with that stress (russian/Pronunciation.h),
//                   exactly what eSpeak NG is given to say
//   old20           mean Levenshtein distance to the 20 nearest dictionary
//                   forms (RealWords.h), two decimals
//   pair_freq_min   for the letter pairs inside the word (its edges not
//   pair_freq_mean  counted): the fewest and the mean times a pair occurs
//                   in the dictionary's distinct word forms (Tables.h);
//                   empty for a one-letter word
// CSV follows RFC 4180 (comma, fields quoted when they must be, CRLF line
// ends); TSV has tabs and LF. Numbers use a point whatever the locale.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Generator.h"

namespace pseudowords {

struct Row {
  std::string word;
  int syllables = 0;
  std::string division;
  std::string skeleton;
  int stress = 0;
  std::string ipa;
  double old20 = 0;
  bool hasPairs = false;
  std::uint32_t pairMin = 0;
  double pairMean = 0;
};

// Rows for `words`, OLD20 computed on `threads` threads; the same rows
// whatever the number.
std::vector<Row> Describe(const Model& model, const std::vector<Word>& words, int threads = 2);
Row Describe(const Model& model, const Word& word);

enum class TableFormat { Csv, Tsv };
// TSV for a name ending in .tsv or .tab (any case), CSV otherwise.
TableFormat TableFormatFor(std::string_view path);

// The header line and one line per row, each with its line end.
std::string TableHeader(TableFormat format);
std::string TableLine(const Row& row, TableFormat format);
void WriteTable(std::ostream& out, const std::vector<Row>& rows, TableFormat format);

}  // namespace pseudowords
