// SPDX-License-Identifier: GPL-3.0-or-later
#include "Phonotactics.h"

#include <algorithm>
#include <array>

#include "Alphabet.h"
#include "Error.h"
#include "Letters.h"

namespace pseudowords {

namespace {

// The order of these letters fixes VowelIndex and the slots of after_ and endings_.
constexpr std::u32string_view kVowels = U"аеёиоуыэюя";

std::string Q(std::u32string_view letters) { return kelvora::Quote(russian::Encode(letters)); }

// Rule 4 on `letters`, which begin the word when `atStart` and end it when
// `atEnd`; a sign at an inner edge is judged where its neighbour is known.
std::string HandRules(std::u32string_view w, bool atStart, bool atEnd) {
  const std::size_t n = w.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = w[i];
    // At an inner edge of a stretch the missing neighbour reads as 0, and prevConsonant is false
    // there.
    const bool hasPrev = i > 0, hasNext = i + 1 < n;
    const char32_t prev = hasPrev ? w[i - 1] : 0, next = hasNext ? w[i + 1] : 0;
    const bool prevConsonant = hasPrev && russian::IsConsonantLetter(prev) && prev != U'й';
    if (i == 0 && atStart && (c == U'ь' || c == U'ъ' || c == U'ы'))
      return "слово не может начинаться с " + Q(w.substr(0, 1));
    if (c == U'ъ') {
      // A sign first in an inner stretch has an unknown left neighbour and is let pass; first in
      // the word it has none and fails.
      if ((hasPrev || atStart) && !prevConsonant) return "«ъ» стоит не после согласной: " + Q(w.substr(i ? i - 1 : 0, 2));
      if ((hasNext || atEnd) && !russian::IsIotatedLetter(next))
        return "«ъ» стоит не перед е, ё, ю, я: " + Q(w.substr(i ? i - 1 : 0, 3));
    }
    if (c == U'ь') {
      if ((hasPrev || atStart) && !prevConsonant) return "«ь» стоит не после согласной: " + Q(w.substr(i ? i - 1 : 0, 2));
      // Only a known next letter is tested, so ь may end a word or an inner stretch.
      if (hasNext && std::u32string_view(U"аыуэйьъ").find(next) != std::u32string_view::npos)
        return "после «ь» не бывает " + Q(w.substr(i + 1, 1));
    }
    if (c == U'й' && hasNext && std::u32string_view(U"ьъйы").find(next) != std::u32string_view::npos)
      return "после «й» не бывает " + Q(w.substr(i + 1, 1));
    // Three equal letters in a row are caught only within w itself, not across stretch edges.
    if (i + 2 < n && w[i + 1] == c && w[i + 2] == c) return "буква три раза подряд: " + Q(w.substr(i, 3));
  }
  return {};
}

const char* KindName(StretchKind k) {
  switch (k) {
    case StretchKind::Initial: return "в начале слова";
    case StretchKind::Medial: return "между гласными";
    case StretchKind::Final: return "в конце слова";
  }
  // Reached only for a value outside the three kinds.
  return "";
}

}  // namespace

int VowelIndex(char32_t c) {
  const std::size_t at = kVowels.find(c);
  return at == std::u32string_view::npos ? -1 : static_cast<int>(at);
}

// A minEntries of 0 falls back to the threshold stored in the tables.
Phonotactics::Phonotactics(const Tables& tables, std::uint32_t minEntries)
    : tables_(tables), minEntries_(minEntries ? minEntries : tables.minEntries),
      after_(kVowels.size()), endings_(kVowels.size()) {
  for (const Stretch& s : tables.stretches) {
    // Stretches that are too rare or break rule 4 enter neither legal_ nor any choice list, so the
    // draws only offer stretches that Check accepts.
    if (s.counts.entries < minEntries_) continue;
    if (!HandRules(s.letters, s.kind == StretchKind::Initial, s.kind == StretchKind::Final).empty()) continue;
    legal_[static_cast<int>(s.kind)].emplace(s.letters, s.counts.entries);
    const std::u32string_view l = s.letters;
    switch (s.kind) {
      case StretchKind::Initial:
        // The weight is parked in upTo for now. For example, "стра" becomes consonants "стр"
        // leading to 'а'.
        beginnings_.list.push_back({std::u32string(l.substr(0, l.size() - 1)), l.back(), s.counts.entries});
        break;
      case StretchKind::Medial:
        // A medial stretch has a vowel at each end: "асто" goes to the list after 'а' with
        // consonants "ст" and vowel 'о'.
        after_[static_cast<std::size_t>(VowelIndex(l.front()))].list.push_back(
            {std::u32string(l.substr(1, l.size() - 2)), l.back(), s.counts.entries});
        break;
      case StretchKind::Final:
        // An ending drops its leading vowel: "ость" goes to the list after 'о' as "сть" with vowel
        // 0.
        endings_[static_cast<std::size_t>(VowelIndex(l.front()))].list.push_back(
            {std::u32string(l.substr(1)), 0, s.counts.entries});
        break;
    }
  }
  // Weights were parked in upTo; make them running totals, ё last.
  const auto finish = [](Choices& c) {
    // With weights а 5, ё 3 and о 2, the order becomes а, о, ё and upTo becomes 5, 7, 10, giving
    // withoutYo 7 and total 10.
    std::stable_partition(c.list.begin(), c.list.end(), [](const Choice& x) { return x.vowel != U'ё'; });
    std::uint64_t sum = 0;
    for (Choice& x : c.list) {
      sum += x.upTo;
      x.upTo = sum;
      if (x.vowel != U'ё') c.withoutYo = sum;
    }
    c.total = sum;
    // Totals must stay below 2^32, so a draw over them fits in 32 bits.
    if (c.total >= (std::uint64_t{1} << 32)) throw kelvora::WorldError("Таблицы русских слов слишком велики");
  };
  finish(beginnings_);
  for (Choices& c : after_) finish(c);
  for (Choices& c : endings_) finish(c);
}

// `vowel` must be one of kVowels, or the index is -1 and out of range.
const Phonotactics::Choices& Phonotactics::After(char32_t vowel) const {
  return after_[static_cast<std::size_t>(VowelIndex(vowel))];
}

const Phonotactics::Choices& Phonotactics::Endings(char32_t vowel) const {
  return endings_[static_cast<std::size_t>(VowelIndex(vowel))];
}

std::string Phonotactics::HandRuleBroken(std::u32string_view letters) const { return HandRules(letters, true, true); }

Phonotactics::Verdict Phonotactics::Check(std::u32string_view w, int stress) const {
  const auto broken = [](std::string why) { return Verdict{false, std::move(why)}; };
  int vowels = 0, yos = 0, yoAt = -1;
  for (const char32_t c : w) {
    if (!russian::IsVowelLetter(c)) continue;
    if (c == U'ё') {
      ++yos;
      // yoAt counts vowels from 0, like `stress`, so it can be compared with it directly.
      yoAt = vowels;
    }
    ++vowels;
  }
  if (vowels == 0) return broken("в слове нет гласной");
  if (yos > 1) return broken("«ё» в слове больше одной");
  // With stress -1 only the count of ё is checked, not where it stands.
  if (yos == 1 && stress >= 0 && yoAt != stress) return broken("«ё» стоит не под ударением");
  if (std::string why = HandRules(w, true, true); !why.empty()) return broken(why);

  const auto pairOk = [&](char32_t a, char32_t b) {
    // Code 0 stands for the word's edge, so (0, first letter) is the start pair and (last letter,
    // 0) the end pair.
    return tables_.pairs[static_cast<std::size_t>(LetterCode(a) * kLetterCodes + LetterCode(b))].entries >= minEntries_;
  };
  const std::string few = " встречается меньше чем в " + std::to_string(minEntries_) + " статьях словаря";
  // w is not empty here, because it has a vowel.
  if (!pairOk(0, w.front())) return broken("начало слова на " + Q(w.substr(0, 1)) + few);
  if (!pairOk(w.back(), 0)) return broken("конец слова на " + Q(w.substr(w.size() - 1)) + few);
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (!pairOk(w[i], w[i + 1])) return broken("пара букв " + Q(w.substr(i, 2)) + few);
  // A thread_local buffer lets the map lookup reuse its storage without sharing it between threads
  // that call Check at once.
  thread_local std::u32string key;
  for (const StretchView& s : Stretches(w)) {
    key.assign(s.letters);
    if (!legal_[static_cast<int>(s.kind)].contains(key))
      return broken("сочетание " + Q(s.letters) + " " + KindName(s.kind) + few);
  }
  return {};
}

double Phonotactics::CountLegalWords(int syllables) const {
  if (syllables < 1) return 0;
  const std::size_t V = kVowels.size();
  const auto yo = static_cast<std::size_t>(VowelIndex(U'ё'));
  // ways[v][y]: legal beginnings ending in vowel v, with y ё so far.
  std::vector<std::array<double, 2>> ways(V, {0, 0}), next(V);
  for (const Choice& c : beginnings_.list) {
    const auto v = static_cast<std::size_t>(VowelIndex(c.vowel));
    // Each legal beginning counts once, whatever its weight; one that ends in ё already has its
    // single ё.
    ways[v][v == yo ? 1 : 0] += 1;
  }
  for (int s = 1; s < syllables; ++s) {
    next.assign(V, {0, 0});
    for (std::size_t v = 0; v < V; ++v)
      for (const Choice& c : after_[v].list) {
        const auto v2 = static_cast<std::size_t>(VowelIndex(c.vowel));
        // Taking ё is allowed only from paths without one, moving them to y = 1; any other vowel
        // keeps each path's y.
        next[v2][1] += v2 == yo ? ways[v][0] : ways[v][1];
        if (v2 != yo) next[v2][0] += ways[v][0];
      }
    ways.swap(next);
  }
  double total = 0;
  // Each path is closed by any ending after its last vowel. For example, 2 beginnings to а, 3
  // links from а to о and 4 endings after о give 2·3·4 = 24 words of two syllables.
  for (std::size_t v = 0; v < V; ++v) total += (ways[v][0] + ways[v][1]) * static_cast<double>(endings_[v].list.size());
  return total;
}

}  // namespace pseudowords
