// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lists of short words for batches whose lines go as fast as lines can.

#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "WordGen.h"

namespace testsupport {

// `count` distinct two-syllable pseudo-words of the window's letters, the
// same on every run.
inline std::vector<std::string> ShortWords(std::size_t count) {
  std::mt19937 gen(1);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string w;
    for (int s = 0; s < 2; ++s) {
      w += wordgen::Consonants[gen() % wordgen::Consonants.size()];
      w += wordgen::Vowels[gen() % wordgen::Vowels.size()];
    }
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

}  // namespace testsupport
