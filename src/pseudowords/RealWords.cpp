// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealWords.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <thread>
#include <functional>
#include <unordered_set>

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

// Finds the forms within k edits of a query by walking an automaton with
// one row of the distance table per depth. A form within k splits into two
// parts aligned with the query's two halves: either the first takes at
// most k/2 of the edits, or the second takes at most (k-1)/2. So the forms
// are found from the front with the first half held to its share, and, in
// the automaton of reversed forms, from the back with the second half held
// to the other. Held so, the bushy first levels of either automaton are
// mostly left alone.
class HalfSearch {
 public:
  // Calls `found` with every form within `limit` of `query` whose letters
  // aligned with query[0, split) cost at most `share`, as walked (reversed
  // in the reversed automaton), and its distance, until `found` returns
  // true.
  HalfSearch(const Dawg& d, std::string_view query, std::size_t split, int limit, int share,
             const std::function<bool(const std::string&, int)>& found)
      : d_(d), q_(query), m_(query.size()), split_(split), limit_(limit), half_(share), found_(found),
        rows_((m_ + static_cast<std::size_t>(limit) + 2) * (m_ + 1)) {
    for (std::size_t j = 0; j <= m_; ++j) rows_[j] = static_cast<std::uint8_t>(j);
    Visit(d.Root(), 0, rows_[split_] <= half_);
  }

 private:
  void Visit(std::uint32_t state, std::size_t depth, bool reached) {
    const std::uint8_t* row = &rows_[depth * (m_ + 1)];
    if (reached && d_.IsFinal(state) && row[m_] <= limit_ && found_(path_, row[m_])) stop_ = true;
    if (stop_ || depth >= m_ + static_cast<std::size_t>(limit_)) return;  // anything longer is farther away
    std::uint8_t* next = &rows_[(depth + 1) * (m_ + 1)];
    const auto labels = d_.Labels(state);
    const auto targets = d_.Targets(state);
    for (std::size_t k = 0; k < labels.size() && !stop_; ++k) {
      const std::uint8_t label = labels[k];
      if (label == kAbbreviationMark) continue;
      next[0] = static_cast<std::uint8_t>(row[0] + 1);
      int best = next[0], bestFirst = next[0];
      for (std::size_t j = 1; j <= m_; ++j) {
        const int substitute = row[j - 1] + (static_cast<std::uint8_t>(q_[j - 1]) == label ? 0 : 1);
        const int v = std::min({row[j] + 1, next[j - 1] + 1, substitute});
        next[j] = static_cast<std::uint8_t>(v);
        best = std::min(best, v);
        if (j <= split_) bestFirst = std::min(bestFirst, v);
      }
      // Until the first half is matched within its share, some entry of
      // it must still be within the share.
      if (best > limit_ || (!reached && bestFirst > half_)) continue;
      path_ += static_cast<char>(label);
      Visit(targets[k], depth + 1, reached || next[split_] <= half_);
      path_.pop_back();
    }
  }

  const Dawg& d_;
  std::string_view q_;
  std::size_t m_, split_;
  int limit_, half_;
  const std::function<bool(const std::string&, int)>& found_;
  std::vector<std::uint8_t> rows_;
  std::string path_;
  bool stop_ = false;
};

}  // namespace

bool RealWords::SoundsLike(std::u32string_view letters, int stress) const {
  const russian::Phonemic p = russian::ToPhonemic(letters);
  return SoundWalk(tables_.sounds, p, stress).From(tables_.sounds.Root(), 0, 0);
}

double RealWords::Old20(std::u32string_view letters) const {
  const std::string query = SpellingKey(letters);
  const std::string reversed(query.rbegin(), query.rend());
  const std::size_t split = query.size() / 2;
  // Widen the search one edit at a time. A search that ends without 20
  // forms has counted every form up to its limit; the next one then needs
  // only the rest at its own limit, and stops once it has them.
  // Distances live in bytes: stay below 256 along the longest path searched.
  const int most = std::clamp(250 - static_cast<int>(query.size()), 1, 200);
  std::uint64_t nearer = 0;  // forms closer than the limit
  double nearerSum = 0;
  std::unordered_set<std::string> atLimit;  // forms at the limit, front first
  for (int limit = 1;; ++limit) {
    const std::uint64_t need = kNeighbours - nearer;
    atLimit.clear();
    const auto forward = [&](const std::string& form, int d) {
      if (d == limit) atLimit.insert(form);
      return atLimit.size() >= need;
    };
    const auto backward = [&](const std::string& mrof, int d) {
      if (d == limit) atLimit.insert(std::string(mrof.rbegin(), mrof.rend()));
      return atLimit.size() >= need;
    };
    HalfSearch(tables_.spellings, query, split, limit, limit / 2, forward);
    if (atLimit.size() < need)
      HalfSearch(tables_.reversedSpellings, reversed, query.size() - split, limit, (limit - 1) / 2, backward);
    if (atLimit.size() >= need) return (nearerSum + static_cast<double>(need) * limit) / kNeighbours;
    nearer += atLimit.size();
    nearerSum += static_cast<double>(atLimit.size()) * limit;
    if (limit == most)
      return nearer ? nearerSum / static_cast<double>(nearer) : std::numeric_limits<double>::quiet_NaN();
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
