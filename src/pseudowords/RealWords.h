// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real Russian words, by spelling, by sound and by distance, from the
// tables' automata (Tables.h).

#include <cstdint>
#include <string_view>
#include <vector>

#include "Tables.h"

namespace pseudowords {

class RealWords {
 public:
  // `tables` must outlive this.
  explicit RealWords(const Tables& tables) : tables_(tables) {}

  // Whether a word of lower-case letters is spelled as a form or an
  // abbreviation of the dictionary, case aside and ё taken as е: коля (the
  // dictionary has Коля), мид (МИД) and елка (ёлка) are all real.
  bool IsSpelled(std::u32string_view letters) const;

  // Whether the word, stressed on vowel `stress` (0-based), sounds exactly
  // like a form of the dictionary: their phones (russian::Transcribe) are
  // equal, stress included. The dictionary has no stress, so a form counts
  // with the stress on any of its vowels; a candidate is dropped even when
  // it only sounds like a real form stressed wrongly. пак+ота is a
  // sound-alike of nothing, гар+ох of горох (ɡɐˈrox both) and д+уп of дуб.
  bool SoundsLike(std::u32string_view letters, int stress) const;

  // Either of the two.
  bool IsReal(std::u32string_view letters, int stress) const {
    return IsSpelled(letters) || SoundsLike(letters, stress);
  }

  // OLD20: the mean Levenshtein distance (letters; insert, delete and
  // substitute cost 1) from the word to the 20 nearest forms of the
  // dictionary other than itself, case aside and ё taken as е.
  // Abbreviations are not forms here.
  double Old20(std::u32string_view letters) const;
  // OLD20 of each word, spread over `threads` threads (at least 1); the
  // same numbers as one by one.
  std::vector<double> Old20(const std::vector<std::u32string>& words, int threads) const;

  static constexpr int kNeighbours = 20;

 private:
  const Tables& tables_;
};

}  // namespace pseudowords
