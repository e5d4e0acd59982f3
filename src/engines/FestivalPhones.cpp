// SPDX-License-Identifier: GPL-3.0-or-later
#include "FestivalPhones.h"

#include <array>
#include <utility>

namespace engines {
namespace {

// The voice's phone set is festvox/msu_ru_nsh_phoneset.scm (after Zakharov,
// "Acoustic variation of sounds in Russian speech"); which reduced vowel it
// uses where is in the vowel reduction of festvox/msu_ru_nsh_lexicon.scm.
// The symbols follow the IPA illustration of Russian (Yanushevskaya and
// Bunčić, JIPA 45/2, 2015): a doubled vowel is the stressed one, a doubled
// consonant the palatalised one. Where the phone set's comments and its
// reduction rules disagree (ae, ay) the rules win, since they labelled the
// recordings.
struct Entry {
  std::string_view name;
  FestivalPhone phone;
};

constexpr std::array kPhones{
    Entry{"pau", {"", false}},
    // stressed vowels
    Entry{"aa", {"a", true}},
    Entry{"oo", {"o", true}},
    Entry{"uu", {"u", true}},
    Entry{"ee", {"e", true}},
    Entry{"ii", {"i", true}},
    Entry{"yy", {"ɨ", true}},
    // first degree of reduction: a and o after a hard consonant, at a word's
    // edge or beside a vowel; e, i, y, u kept short
    Entry{"a", {"ɐ", true}},
    Entry{"e", {"e", true}},
    Entry{"i", {"ɪ", true}},
    Entry{"y", {"ɨ", true}},
    Entry{"u", {"u", true}},
    // second degree: after a soft consonant, after a hard one, and u
    Entry{"ae", {"ɪ", true}},
    Entry{"ay", {"ə", true}},
    Entry{"ur", {"ʊ", true}},
    // consonants
    Entry{"p", {"p", false}},
    Entry{"pp", {"pʲ", false}},
    Entry{"b", {"b", false}},
    Entry{"bb", {"bʲ", false}},
    Entry{"t", {"t", false}},
    Entry{"tt", {"tʲ", false}},
    Entry{"d", {"d", false}},
    Entry{"dd", {"dʲ", false}},
    Entry{"k", {"k", false}},
    Entry{"kk", {"kʲ", false}},
    Entry{"g", {"ɡ", false}},
    Entry{"gg", {"ɡʲ", false}},
    Entry{"c", {"t͡s", false}},
    Entry{"ch", {"t͡ɕ", false}},
    Entry{"f", {"f", false}},
    Entry{"ff", {"fʲ", false}},
    Entry{"v", {"v", false}},
    Entry{"vv", {"vʲ", false}},
    Entry{"s", {"s", false}},
    Entry{"ss", {"sʲ", false}},
    Entry{"z", {"z", false}},
    Entry{"zz", {"zʲ", false}},
    Entry{"sh", {"ʂ", false}},
    Entry{"sch", {"ɕː", false}},
    Entry{"zh", {"ʐ", false}},
    Entry{"h", {"x", false}},
    Entry{"hh", {"xʲ", false}},
    Entry{"m", {"m", false}},
    Entry{"mm", {"mʲ", false}},
    Entry{"n", {"n", false}},
    Entry{"nn", {"nʲ", false}},
    Entry{"l", {"ɫ", false}},
    Entry{"ll", {"lʲ", false}},
    Entry{"r", {"r", false}},
    Entry{"rr", {"rʲ", false}},
    Entry{"j", {"j", false}},
};

}  // namespace

std::optional<FestivalPhone> MsuRuPhone(std::string_view name) {
  for (const Entry& e : kPhones)
    if (e.name == name) return e.phone;
  return std::nullopt;
}

}  // namespace engines
