// SPDX-License-Identifier: GPL-3.0-or-later
#include "Affixes.h"

#include <sstream>
#include <stdexcept>

#include "Letters.h"

namespace pseudowords {

namespace {

// Splits on whitespace, and runs of spaces count as one separator; a blank line gives an empty
// list.
std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

}  // namespace

// `number` counts every line, skipped ones included, so messages point at the real line; any
// keyword other than SET UTF-8, the hint keywords or SFX is refused with a std::runtime_error.
AffixRules::AffixRules(std::istream& aff) {
  std::string line;
  for (int number = 1; std::getline(aff, line); ++number) {
    const std::vector<std::string> f = Fields(line);
    if (f.empty() || f[0].starts_with('#')) continue;
    // `refuse` always throws, so code after a call to it never runs for that line.
    const auto refuse = [&] {
      throw std::runtime_error("affix file line " + std::to_string(number) + " is beyond this reader: " + line);
    };
    if (f[0] == "SET") {
      if (f.size() < 2 || f[1] != "UTF-8") refuse();
      continue;
    }
    if (f[0] == "TRY" || f[0] == "KEY" || f[0] == "WORDCHARS" || f[0] == "NAME" || f[0] == "VERSION" ||
        f[0] == "HOME" || f[0] == "LANG" || f[0] == "REP" || f[0] == "MAP")
      continue;  // suggestion hints
    if (f[0] != "SFX") refuse();
    // A four-field header such as "SFX A Y 3" is skipped, because rules are grouped by flag in
    // `rules_` anyway.
    if (f.size() == 4) continue;  // the header of a flag's rules
    if (f.size() < 5 || russian::Decode(f[1], false).size() != 1) refuse();
    const std::u32string flag = russian::Decode(f[1], false);
    Rule r;
    if (f[2] != "0") r.strip = russian::Decode(f[2], false);
    // Continuation flags on an affix are refused, so a rule never leads on to further rules.
    if (f[3].find('/') != std::string::npos) refuse();
    if (f[3] != "0") r.add = russian::Decode(f[3], false);
    const std::u32string cond = russian::Decode(f[4], false);
    // The condition becomes one position per character: "[^аи]я" yields a negated class {а, и},
    // then a literal я.
    for (std::size_t i = 0; i < cond.size(); ++i) {
      Position p;
      if (cond[i] == U'.') {
        p.any = true;
      } else if (cond[i] == U'[') {
        const std::size_t close = cond.find(U']', i);
        // An unclosed bracket is refused.
        if (close == std::u32string::npos) refuse();
        std::size_t from = i + 1;
        if (from < close && cond[from] == U'^') {
          p.negated = true;
          ++from;
        }
        p.chars = cond.substr(from, close - from);
        i = close;
      } else {
        p.chars = std::u32string(1, cond[i]);
      }
      r.condition.push_back(std::move(p));
    }
    rules_[flag[0]].push_back(std::move(r));
  }
}

// The stem itself is always emitted first; each flag's rules apply to the stem only, never to
// forms already derived, and unknown flags add nothing.
void AffixRules::Expand(std::u32string_view stem, std::u32string_view flags, std::vector<std::u32string>& out) const {
  out.emplace_back(stem);
  for (const char32_t flag : flags) {
    const auto it = rules_.find(flag);
    if (it == rules_.end()) continue;
    for (const Rule& r : it->second) {
      // The stem must be longer than the strip, so it is never emptied; it must be at least as
      // long as the condition and must end with the strip.
      if (stem.size() <= r.strip.size() || stem.size() < r.condition.size() || !stem.ends_with(r.strip)) continue;
      // The condition is matched against the stem's last characters.
      const std::size_t at = stem.size() - r.condition.size();
      bool match = true;
      for (std::size_t k = 0; match && k < r.condition.size(); ++k) {
        const Position& p = r.condition[k];
        if (p.any) continue;
        const bool in = p.chars.find(stem[at + k]) != std::u32string::npos;
        // A position matches when the character is in the class, or when it is outside the class
        // if the class is negated.
        match = in != p.negated;
      }
      if (!match) continue;
      // For stem "мама" with strip "а" and add "ы", the form is "мамы".
      std::u32string form(stem.substr(0, stem.size() - r.strip.size()));
      form += r.add;
      out.push_back(std::move(form));
    }
  }
}

// The first line is skipped as a count; `entry` counts only non-empty lines, and every form of one
// line shares its index.
void ExpandDictionary(std::istream& dic, const AffixRules& rules,
                      const std::function<void(std::size_t entry, std::u32string_view form)>& each) {
  std::string line;
  std::getline(dic, line);  // the entry count
  std::vector<std::u32string> forms;
  for (std::size_t entry = 0; std::getline(dic, line);) {
    // This drops the CR of a CRLF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    line = line.substr(0, line.find_first_of(" \t"));  // morphology, if any, is not ours
    const std::size_t slash = line.find('/');
    const std::u32string stem = russian::Decode(line.substr(0, slash), false);
    const std::u32string flags =
        slash == std::string::npos ? std::u32string() : russian::Decode(line.substr(slash + 1), false);
    // The same vector is reused for every entry, which keeps its capacity.
    forms.clear();
    rules.Expand(stem, flags, forms);
    for (const std::u32string& f : forms) each(entry, f);
    ++entry;
  }
}

}  // namespace pseudowords
