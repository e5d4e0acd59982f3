// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealWords.h"

#include <algorithm>
#include <array>
#include <limits>
#include <thread>

#include "Alphabet.h"
#include "Pronunciation.h"

namespace pseudowords {

bool RealWords::IsSpelled(std::u32string_view letters) const {
  const Dawg& d = tables_.spellings;
  const std::uint32_t state = d.Walk(SpellingKey(letters));
  if (state == Dawg::kNone) return false;
  if (d.IsFinal(state)) return true;
  const std::uint32_t abbreviation = d.Next(state, kAbbreviationMark);
  return abbreviation != Dawg::kNone && d.IsFinal(abbreviation);
}

namespace {

// Walks the sound automaton along a candidate's phonemic string: consonants
// and the stressed vowel must match exactly, an unstressed vowel may be any
// vowel that reduces to the same sound in the same place (Pronunciation.h).
class SoundWalk {
 public:
  SoundWalk(const Dawg& d, const russian::Phonemic& p, int stress) : d_(d), p_(p), stress_(stress) {}

  bool From(std::uint32_t state, std::size_t i, int vowel) const {
    if (i == p_.size()) return d_.IsFinal(state);
    const std::uint8_t code = p_[i];
    if (!russian::IsVowelCode(code) || vowel == stress_) {
      const std::uint32_t next = d_.Next(state, code);
      return next != Dawg::kNone && From(next, i + 1, vowel + (russian::IsVowelCode(code) ? 1 : 0));
    }
    const russian::VowelPlace place =
        vowel == stress_ - 1 ? russian::VowelPlace::FirstPretonic : russian::VowelPlace::Other;
    const russian::VowelContext context = russian::ContextAt(p_, i);
    const bool final = i + 1 == p_.size();
    const russian::Sound heard = russian::VowelSound(russian::VowelOf(code), context, place, final);
    for (int v = 0; v < russian::kVowelCount; ++v) {
      const auto vowelV = static_cast<russian::Vowel>(v);
      if (russian::VowelSound(vowelV, context, place, final) != heard) continue;
      const std::uint32_t next = d_.Next(state, russian::VowelCode(vowelV));
      if (next != Dawg::kNone && From(next, i + 1, vowel + 1)) return true;
    }
    return false;
  }

 private:
  const Dawg& d_;
  const russian::Phonemic& p_;
  int stress_;
};

// Counts the forms at each edit distance up to `limit` from the query, by
// walking the automaton with one row of the distance table per depth and
// leaving a branch once every entry of its row is above the limit.
class NeighbourSearch {
 public:
  NeighbourSearch(const Dawg& d, std::string_view query, int limit)
      : d_(d), q_(query), m_(query.size()), limit_(static_cast<std::uint8_t>(limit)),
        rows_((m_ + static_cast<std::size_t>(limit) + 2) * (m_ + 1)) {
    for (std::size_t j = 0; j <= m_; ++j) rows_[j] = static_cast<std::uint8_t>(j);
    Visit(d.Root(), 0);
  }

  std::array<std::uint64_t, 256> atDistance{};

 private:
  void Visit(std::uint32_t state, std::size_t depth) {
    const std::uint8_t* row = &rows_[depth * (m_ + 1)];
    if (d_.IsFinal(state) && row[m_] <= limit_) ++atDistance[row[m_]];
    if (depth >= m_ + limit_) return;  // anything longer is farther away
    std::uint8_t* next = &rows_[(depth + 1) * (m_ + 1)];
    const auto labels = d_.Labels(state);
    const auto targets = d_.Targets(state);
    for (std::size_t k = 0; k < labels.size(); ++k) {
      const std::uint8_t label = labels[k];
      if (label == kAbbreviationMark) continue;
      next[0] = static_cast<std::uint8_t>(row[0] + 1);
      std::uint8_t best = next[0];
      for (std::size_t j = 1; j <= m_; ++j) {
        const int substitute = row[j - 1] + (static_cast<std::uint8_t>(q_[j - 1]) == label ? 0 : 1);
        const int v = std::min({row[j] + 1, next[j - 1] + 1, substitute});
        next[j] = static_cast<std::uint8_t>(v);
        best = std::min(best, next[j]);
      }
      if (best <= limit_) Visit(targets[k], depth + 1);
    }
  }

  const Dawg& d_;
  std::string_view q_;
  std::size_t m_;
  std::uint8_t limit_;
  std::vector<std::uint8_t> rows_;
};

}  // namespace

bool RealWords::SoundsLike(std::u32string_view letters, int stress) const {
  const russian::Phonemic p = russian::ToPhonemic(letters);
  return SoundWalk(tables_.sounds, p, stress).From(tables_.sounds.Root(), 0, 0);
}

double RealWords::Old20(std::u32string_view letters) const {
  const std::string query = SpellingKey(letters);
  // Widen the search until it holds 20 forms; the nearer ones are then all
  // counted and the farthest distance fills the rest.
  // Distances live in bytes: stay below 256 along the longest path searched.
  const int most = std::clamp(250 - static_cast<int>(query.size()), 1, 200);
  for (int limit = 1;; ++limit) {
    const NeighbourSearch search(tables_.spellings, query, limit);
    std::uint64_t found = 0;
    for (int d = 1; d <= limit; ++d) found += search.atDistance[static_cast<std::size_t>(d)];
    if (found < kNeighbours && limit < most) continue;
    double sum = 0;
    std::uint64_t taken = 0;
    for (int d = 1; d <= limit && taken < kNeighbours; ++d) {
      const std::uint64_t take =
          std::min<std::uint64_t>(search.atDistance[static_cast<std::size_t>(d)], kNeighbours - taken);
      sum += static_cast<double>(take) * d;
      taken += take;
    }
    return taken ? sum / static_cast<double>(taken) : std::numeric_limits<double>::quiet_NaN();
  }
}

std::vector<double> RealWords::Old20(const std::vector<std::u32string>& words, int threads) const {
  std::vector<double> out(words.size());
  const std::size_t n = std::max(1, threads);
  std::vector<std::jthread> workers;
  for (std::size_t t = 0; t < n; ++t)
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < words.size(); i += n) out[i] = Old20(words[i]);
    });
  workers.clear();  // joins them
  return out;
}

}  // namespace pseudowords
