// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every word form of a Hunspell dictionary: each entry's stem and what each
// suffix rule of its flags makes of it. hunspell-ru has suffixes only, one
// character per flag and no continuation classes; an affix file that uses
// anything else is refused rather than read wrongly. (unmunch from
// hunspell-tools would do this too, but skips whole flags of hunspell-ru,
// among them the present tense of every -овать verb: ликую.)

#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pseudowords {

class AffixRules {
 public:
  // Reads the SFX rules of an affix file in UTF-8. Throws std::runtime_error
  // naming the line for anything this reader does not do (PFX, FLAG,
  // continuation classes, COMPOUND…).
  explicit AffixRules(std::istream& aff);

  // Appends to `out` the stem and every form its flags make, as Hunspell
  // would accept them: a rule applies when its condition matches the end
  // of the stem and leaves at least one letter after stripping.
  void Expand(std::u32string_view stem, std::u32string_view flags, std::vector<std::u32string>& out) const;

 private:
  struct Position {
    std::u32string chars;
    bool negated = false;
    bool any = false;
  };
  struct Rule {
    std::u32string strip, add;
    std::vector<Position> condition;
  };
  std::map<char32_t, std::vector<Rule>> rules_;
};

// Calls `each` with every form of every entry of `dic`, entries numbered
// from 0 in file order, each entry's stem first.
void ExpandDictionary(std::istream& dic, const AffixRules& rules,
                      const std::function<void(std::size_t entry, std::u32string_view form)>& each);

}  // namespace pseudowords
