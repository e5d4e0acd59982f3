// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a word is a real Russian word, by Hunspell and the Russian
// dictionary installed with it.

#include <memory>
#include <string>
#include <vector>

class Hunspell;

namespace lexicon {

// Where Debian's hunspell-ru puts ru_RU.aff and ru_RU.dic.
inline constexpr const char* kSystemDictionaries = "/usr/share/hunspell";
inline constexpr const char* kRussian = "ru_RU";

class Lexicon {
 public:
  // Opens `name`.aff/.dic from the first of `folders` that holds both.
  // Throws a world error that says how to install the dictionary when none
  // does.
  Lexicon(const std::vector<std::string>& folders, const std::string& name = kRussian);
  ~Lexicon();
  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;

  // `word` in UTF-8, as the dictionary spells it.
  bool IsWord(const std::string& word) const;

 private:
  std::unique_ptr<Hunspell> hunspell_;
};

}  // namespace lexicon
