// SPDX-License-Identifier: GPL-3.0-or-later
#include "Generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <unordered_set>

#include "Letters.h"
#include "Stress.h"
#include "SyllableFile.h"
#include "WordGen.h"

namespace pseudowords {

Model Model::Load(const std::string& path, std::uint32_t minEntries) { return Model(Tables::Load(path), minEntries); }

// Members initialize in declaration order, so *tables_ exists before Phonotactics and RealWords
// are built from it. Keeping each behind a unique_ptr keeps their addresses unchanged when a Model
// is moved.
Model::Model(Tables tables, std::uint32_t minEntries)
    : tables_(std::make_unique<const Tables>(std::move(tables))),
      phonotactics_(std::make_unique<const Phonotactics>(*tables_, minEntries)),
      realWords_(std::make_unique<const RealWords>(*tables_)) {}

std::string DefaultTablesPath() { return wordgen::ExecutableDir() + kTablesFileName; }

std::string Marked(const Word& w) { return russian::Mark(w.letters, w.stress); }
std::string Plain(const Word& w) { return russian::Encode(w.letters); }

// ь or ъ joins the segment before it only when that segment starts with a consonant. At the start
// of a word, or after a vowel, it becomes a segment of its own. Example: "семья" gives с, е, мь,
// я.
std::vector<std::u32string> Segments(std::u32string_view letters) {
  std::vector<std::u32string> out;
  for (const char32_t c : letters) {
    const bool sign = c == U'ь' || c == U'ъ';
    if (sign && !out.empty() && !russian::IsVowelLetter(out.back().back())) out.back() += c;
    else out.emplace_back(1, c);
  }
  return out;
}

std::string Skeleton(std::u32string_view letters) {
  std::string s;
  for (const std::u32string& seg : Segments(letters)) s += russian::IsVowelLetter(seg.front()) ? 'V' : 'C';
  return s;
}

// A number is accepted only as one to three digits with a value of at least 1. "0" and "1000" are
// refused. Text that is not all digits makes `digits` false, whatever n holds.
StressChoice ParseStressChoice(std::string_view text) {
  if (text == "first") return {StressMode::First, 0};
  if (text == "last") return {StressMode::Last, 0};
  if (text == "random") return {StressMode::Random, 0};
  if (text == "balanced") return {StressMode::Balanced, 0};
  int n = 0;
  bool digits = !text.empty() && text.size() <= 3;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
    n = n * 10 + (c - '0');
  }
  if (digits && n >= 1) return {StressMode::Syllable, n};
  throw kelvora::InputError(kelvora::Format(kelvora::Tr("The stress {1} is not understood: first, last, random, "
                                                        "balanced or a syllable's number from 1 is needed"),
                                            kelvora::Quote(text)));
}

namespace {

// Below a million the count is rounded to an integer. Above that it goes through "%.1e": 23450000
// gives "2.3e+07", split into "2" and "3e+07" around a translated point.
std::string Count(double n) {
  if (n < 1e6) return std::to_string(static_cast<std::uint64_t>(std::llround(n)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1e", n);
  // The digits before and after the point apart: the language puts its own mark between them.
  const std::string_view s = buf;
  const std::size_t point = std::min(s.find('.'), s.size());
  return kelvora::Format(kelvora::Tr("about {1}.{2}"), s.substr(0, point), s.substr(std::min(point + 1, s.size())));
}

// Chooses the message template by constraint. The Unique message adds the total of legal words
// only when possible was computed (≥ 0). The LookAlikes message says "all were tried" when the
// search was exhaustive.
std::string Message(const Shortfall& s) {
  // Counts stand after a colon, so no noun has to agree with them.
  using kelvora::Format;
  using kelvora::Tr;
  switch (s.constraint) {
    case Constraint::Unique:
      if (s.possible >= 0)
        return Format(Tr("Words wanted: {1}, made: {2}; new words ran out: of the last {3} candidates nearly all "
                         "repeat words already made (legal words of this length by the rules, in all: {4})"),
                      s.wanted, s.made, s.tries, Count(s.possible));
      return Format(Tr("Words wanted: {1}, made: {2}; new words ran out: of the last {3} candidates nearly all repeat "
                       "words already made"),
                    s.wanted, s.made, s.tries);
    case Constraint::RealWords:
      return Format(
          Tr("Words wanted: {1}, made: {2}; of the last {3} candidates nearly all turned out to be real words "
             "or sound like them"),
          s.wanted, s.made, s.tries);
    case Constraint::Legality:
      return Format(Tr("Words wanted: {1}, made: {2}; of the last {3} candidates nearly all break the rules of Russian "
                       "spelling: these syllables hardly make legal words"),
                    s.wanted, s.made, s.tries);
    case Constraint::Stress:
      return Format(Tr("Words wanted: {1}, made: {2}; of the last {3} candidates nearly all cannot carry the stress "
                       "asked for (too few syllables, or “ё” on another syllable)"),
                    s.wanted, s.made, s.tries);
    case Constraint::LookAlikes:
      if (s.exhaustive)
        return Format(Tr("Words wanted: {1}, made: {2}; legal words like {3}, in all: {4} (all were tried)"), s.wanted,
                      s.made, kelvora::Quote(s.reference), static_cast<std::uint64_t>(s.possible));
      return Format(Tr("Words wanted: {1}, made: {2}; no more legal words like {3} were found after {4} tries"),
                    s.wanted, s.made, kelvora::Quote(s.reference), s.tries);
  }
  return {};
}

// A weighted draw from `c`, raw generator output through the rejection
// draw, so a seed gives the same words on every build.
const Phonotactics::Choice* Draw(const Phonotactics::Choices& c, bool allowYo, std::mt19937& g) {
  // The choices are cumulative: each entry covers [previous upTo, upTo), and upper_bound finds the
  // first entry whose upTo exceeds r. Example: upTo 3, 5, 10 and r = 4 gives the second entry.
  // With allowYo false, r is drawn below withoutYo. A total of 0 means a dead end, and the caller
  // refuses the candidate.
  const std::uint64_t total = allowYo ? c.total : c.withoutYo;
  if (total == 0) return nullptr;
  const std::uint64_t r = wordgen::DrawBelow(g, static_cast<std::uint32_t>(total));
  const auto it = std::upper_bound(c.list.begin(), c.list.end(), r,
                                   [](std::uint64_t v, const Phonotactics::Choice& x) { return v < x.upTo; });
  return &*it;
}

bool TripleLetter(std::u32string_view w) {
  for (std::size_t i = 0; i + 2 < w.size(); ++i)
    if (w[i] == w[i + 1] && w[i] == w[i + 2]) return true;
  return false;
}

// Chooses stress positions as the request says, keeping the counts that
// the balanced mode evens out, per syllable count.
class StressPicker {
 public:
  explicit StressPicker(StressChoice c) : choice_(c) {}

  // The position for a word of `syllables` syllables, or -1 when the
  // choice cannot be carried by it.
  int Pick(int syllables, std::mt19937& g) {
    // Syllable returns -1 when the word has fewer syllables than asked, which can happen only with
    // a syllable list.
    switch (choice_.mode) {
      case StressMode::First: return 0;
      case StressMode::Last: return syllables - 1;
      case StressMode::Syllable: return choice_.syllable <= syllables ? choice_.syllable - 1 : -1;
      case StressMode::Random: return static_cast<int>(wordgen::DrawBelow(g, static_cast<std::uint32_t>(syllables)));
      // Chooses among the positions used least so far for this syllable count. Example: with
      // counts {2, 1, 1}, positions 1 and 2 tie and one is drawn.
      case StressMode::Balanced: {
        const std::vector<std::uint64_t>& used = Used(syllables);
        const std::uint64_t least = *std::min_element(used.begin(), used.end());
        std::vector<int> candidates;
        for (int k = 0; k < syllables; ++k)
          if (used[static_cast<std::size_t>(k)] == least) candidates.push_back(k);
        if (candidates.size() == 1) return candidates[0];
        return candidates[wordgen::DrawBelow(g, static_cast<std::uint32_t>(candidates.size()))];
      }
    }
    return -1;
  }

  // Whether a word with ё may take its stress from the ё instead of from
  // Pick (the stress was not asked for by position).
  bool MayFollowYo() const { return choice_.mode == StressMode::Random || choice_.mode == StressMode::Balanced; }

  // Only accepted words are counted, so the balance reflects the words emitted, not the candidates
  // refused.
  void Accepted(int syllables, int stress) { ++Used(syllables)[static_cast<std::size_t>(stress)]; }

 private:
  // Grows the per-count tables lazily; a new position starts at 0.
  std::vector<std::uint64_t>& Used(int syllables) {
    if (used_.size() <= static_cast<std::size_t>(syllables)) used_.resize(static_cast<std::size_t>(syllables) + 1);
    std::vector<std::uint64_t>& u = used_[static_cast<std::size_t>(syllables)];
    u.resize(static_cast<std::size_t>(syllables), 0);
    return u;
  }

  StressChoice choice_;
  std::vector<std::vector<std::uint64_t>> used_;
};

// Candidates in blocks of kBlock: a block that yields fewer than kFewest
// words ends the request, naming the commonest reason for refusing.
class Refusals {
 public:
  static constexpr std::uint64_t kBlock = Generator::kGiveUpBlock;
  static constexpr std::uint64_t kFewest = Generator::kGiveUpBelow;

  // Every candidate, refused or accepted, advances the block count. why_ has one slot per
  // Constraint value.
  void Refuse(Constraint c) {
    ++why_[static_cast<std::size_t>(c)];
    Next();
  }
  void Accept() {
    ++accepted_;
    Next();
  }
  bool GiveUp() const { return givingUp_; }
  // Takes the commonest refusal of the last complete block. A tie goes to the earlier Constraint,
  // because max_element returns the first maximum.
  Constraint Main() const {
    return static_cast<Constraint>(std::max_element(last_.begin(), last_.end()) - last_.begin());
  }

 private:
  // At each block end the give-up flag is set or cleared from that block alone. Example: 99 words
  // out of 100000 candidates ends the request. The refusal counts are kept for Main.
  void Next() {
    if (++tried_ < kBlock) return;
    givingUp_ = accepted_ < kFewest;
    last_ = why_;
    why_.fill(0);
    tried_ = accepted_ = 0;
  }

  std::uint64_t tried_ = 0, accepted_ = 0;
  bool givingUp_ = false;
  std::array<std::uint64_t, 5> why_{}, last_{};
};

}  // namespace

ShortfallError::ShortfallError(Shortfall s) : kelvora::Error(kelvora::Fault::Input, Message(s)), shortfall_(std::move(s)) {}

void Generator::Generate(const Request& r, const std::function<void(const Word&)>& emit) const {
  if (r.syllables < 1 || r.syllables > kMaxSyllables)
    throw kelvora::InputError(kelvora::Format(
        kelvora::Tr("The number of syllables {1} is out of range (from 1 to {2})"), r.syllables, kMaxSyllables));
  const bool fromList = !r.syllableList.empty();
  // Only checked without a list, since a word built from list items has as many syllables as it
  // has vowels.
  if (!fromList && r.stress.mode == StressMode::Syllable && r.stress.syllable > r.syllables)
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("The stressed syllable {1} lies past the end of a word of {2} syllables"),
                        r.stress.syllable, r.syllables));
  std::vector<std::u32string> pool;
  for (const std::string& item : r.syllableList) {
    std::u32string letters = russian::Decode(item);
    for (const char32_t c : letters)
      if (!russian::IsLetter(c))
        throw kelvora::InputError(
            kelvora::Format(kelvora::Tr("The syllable {1} is not made of Russian letters"), kelvora::Quote(item)));
    // Empty items are skipped rather than drawn.
    if (!letters.empty()) pool.push_back(std::move(letters));
  }
  if (fromList && pool.empty()) throw kelvora::InputError(kelvora::Tr("The list of syllables has no syllables"));

  const Phonotactics& rules = model_.phonotactics();
  const RealWords& real = model_.realWords();
  // Every random draw below comes from g in a fixed order, so the same seed and request give the
  // same words.
  std::mt19937 g(r.seed);
  StressPicker stresses(r.stress);
  Refusals refusals;
  std::unordered_set<std::u32string> seen;
  Word w;
  // Keeping the position across refusals stops Random and Balanced from drifting away from
  // positions whose words are refused more often.
  int pending = -1;  // the learned draw keeps its stress until a word takes it
  for (std::uint64_t made = 0; made < r.count;) {
    if (refusals.GiveUp()) {
      Shortfall s;
      s.constraint = refusals.Main();
      s.wanted = r.count;
      s.made = made;
      s.tries = kGiveUpBlock;
      // The count of legal words is computed only for draws from the learned rules, where it is
      // meaningful.
      if (s.constraint == Constraint::Unique && !fromList) s.possible = rules.CountLegalWords(r.syllables);
      throw ShortfallError(s);
    }
    w.letters.clear();
    int syllables = r.syllables;
    if (fromList) {
      for (int i = 0; i < r.syllables; ++i)
        w.letters += pool[wordgen::DrawBelow(g, static_cast<std::uint32_t>(pool.size()))];
      // From a list, the syllable count comes from the word's vowels, not from r.syllables. A word
      // with no vowel is refused as illegal.
      syllables = russian::CountSyllables(w.letters);
      if (syllables == 0) {
        refusals.Refuse(Constraint::Legality);
        continue;
      }
      w.stress = stresses.Pick(syllables, g);
      const std::optional<int> yo = russian::ImpliedStress(w.letters);
      // When ё fixes the stress elsewhere, Random and Balanced move the stress to the ё. A fixed
      // choice (first, last, or a syllable) refuses the word.
      if (yo && syllables > 1 && w.letters.find(U'ё') != std::u32string::npos && *yo != w.stress) {
        if (stresses.MayFollowYo()) w.stress = *yo;
        else w.stress = -1;
      }
      if (w.stress < 0) {
        refusals.Refuse(Constraint::Stress);
        continue;
      }
      if (!rules.IsLegal(w.letters, w.stress)) {
        refusals.Refuse(Constraint::Legality);
        continue;
      }
    } else {
      if (pending < 0) pending = stresses.Pick(syllables, g);
      w.stress = pending;
      // The first choice holds syllable 0's onset and vowel, so ё is allowed only if syllable 0 is
      // stressed. Each later draw allows ё only for the stressed syllable. The last draw, from
      // Endings, gives only the final consonants, which are appended after the loop. Example with
      // 2 syllables: Beginnings, After(v0), then Endings(v1).
      const Phonotactics::Choice* c = Draw(rules.Beginnings(), w.stress == 0, g);
      for (int i = 0; c && i < syllables; ++i) {
        w.letters += c->consonants;
        w.letters += c->vowel;
        c = Draw(i + 1 < syllables ? rules.After(c->vowel) : rules.Endings(c->vowel), w.stress == i + 1, g);
      }
      // A null choice means no continuation was possible from that vowel.
      if (!c || TripleLetter(w.letters)) {
        refusals.Refuse(Constraint::Legality);
        continue;
      }
      w.letters += c->consonants;
    }
    // Repeats are checked before real words, so a repeated real word is counted as Unique.
    if (r.unique && seen.contains(w.letters)) {
      refusals.Refuse(Constraint::Unique);
      continue;
    }
    if (!r.allowReal && real.IsReal(w.letters, w.stress)) {
      refusals.Refuse(Constraint::RealWords);
      continue;
    }
    refusals.Accept();
    if (r.unique) seen.insert(w.letters);
    stresses.Accepted(syllables, w.stress);
    pending = -1;
    emit(w);
    ++made;
  }
}

// The reservation is capped at 2^20, so a huge count does not allocate everything before the first
// word.
std::vector<Word> Generator::Generate(const Request& r) const {
  std::vector<Word> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(r.count, 1u << 20)));
  Generate(r, [&](const Word& w) { out.push_back(w); });
  return out;
}

namespace {

constexpr std::u32string_view kVowelLetters = U"аеёиоуыэюя";
constexpr std::u32string_view kConsonantLetters = U"бвгджзйклмнпрстфхцчшщ";

// Above this many candidates the look-alikes are sampled, not listed.
constexpr double kSearchWhole = 300000;

}  // namespace

void Generator::LookAlikes(const LikeRequest& r, const std::function<void(const Word&)>& emit) const {
  const russian::MarkedWord ref = russian::ParseMarked(r.reference);
  const int stress = russian::StressOf(ref);
  const std::vector<std::u32string> segments = Segments(ref.letters);
  const std::size_t n = segments.size();
  // round(n/3), at least 1 and at most n. Examples: n = 2 gives 1, n = 4 gives 1, n = 6 gives 2.
  const std::size_t change = std::min(n, std::max<std::size_t>(1, (n + 1) / 3));

  // What each segment may become: another vowel (ё only under the stress),
  // another consonant with or without a sign.
  std::vector<std::vector<std::u32string>> options(n);
  // Counts vowels as they pass, so ё is offered only for the vowel whose index is the stress. A
  // consonant has 21 × 3 − 1 = 62 options.
  int vowel = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (russian::IsVowelLetter(segments[i].front())) {
      for (const char32_t v : kVowelLetters)
        if ((v != U'ё' || vowel == stress) && segments[i] != std::u32string(1, v)) options[i].emplace_back(1, v);
      ++vowel;
      continue;
    }
    for (const char32_t c : kConsonantLetters)
      for (const std::u32string_view sign : {U"", U"ь", U"ъ"}) {
        std::u32string s(1, c);
        s += sign;
        if (s != segments[i]) options[i].push_back(s);
      }
  }
  // How many candidates there are: the sum over the sets of `change`
  // segments of the products of their option counts.
  std::vector<double> ways(change + 1, 0);
  ways[0] = 1;
  // ways[k] sums, over all sets of k segments among those seen so far, the product of their option
  // counts. k runs downward so each segment enters a set at most once. Example: option counts 9,
  // 62, 9 give ways[1] = 80.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = std::min(change, i + 1); k >= 1; --k) ways[k] += ways[k - 1] * static_cast<double>(options[i].size());

  const Phonotactics& rules = model_.phonotactics();
  const RealWords& real = model_.realWords();
  const auto acceptable = [&](const std::u32string& w) {
    return rules.IsLegal(w, stress) && (r.allowReal || !real.IsReal(w, stress));
  };
  const auto shortfall = [&](std::uint64_t made, std::uint64_t tries, bool exhaustive, double possible) {
    Shortfall s;
    s.constraint = Constraint::LookAlikes;
    s.wanted = r.count;
    s.made = made;
    s.tries = tries;
    s.exhaustive = exhaustive;
    s.possible = possible;
    s.reference = russian::Mark(ref.letters, stress);
    return ShortfallError(s);
  };
  std::mt19937 g(r.seed);
  std::vector<std::size_t> which(change);
  std::vector<std::size_t> choice(change);
  // Expects which to be ascending, because it walks the segments once and advances k only on a
  // match.
  const auto build = [&] {
    std::u32string w;
    for (std::size_t i = 0, k = 0; i < n; ++i) {
      if (k < change && which[k] == i) w += options[i][choice[k++]];
      else w += segments[i];
    }
    return w;
  };

  if (ways[change] <= kSearchWhole) {
    std::vector<std::u32string> found;
    // Starts at the first set {0, …, change − 1}. choice works like an odometer, last digit
    // fastest.
    for (std::size_t k = 0; k < change; ++k) which[k] = k;
    for (bool more = change <= n; more;) {
      // Every choice of options for this set of segments.
      std::fill(choice.begin(), choice.end(), 0);
      for (bool next = true; next;) {
        std::u32string w = build();
        if (acceptable(w)) found.push_back(std::move(w));
        next = false;
        for (std::size_t k = change; k-- > 0;) {
          if (++choice[k] < options[which[k]].size()) {
            next = true;
            break;
          }
          choice[k] = 0;
        }
      }
      // The next set of segments, in lexicographic order.
      more = false;
      for (std::size_t k = change; k-- > 0;) {
        // which[k] can rise while it stays below its largest value, n − change + k. The positions
        // after it restart consecutively.
        if (which[k] < n - change + k) {
          ++which[k];
          for (std::size_t j = k + 1; j < change; ++j) which[j] = which[j - 1] + 1;
          more = true;
          break;
        }
      }
    }
    // A Fisher–Yates shuffle with g, so which found words are emitted is random but fixed by the
    // seed.
    for (std::size_t i = found.size(); i > 1; --i)
      std::swap(found[i - 1], found[wordgen::DrawBelow(g, static_cast<std::uint32_t>(i))]);
    const std::uint64_t give = std::min<std::uint64_t>(r.count, found.size());
    for (std::uint64_t i = 0; i < give; ++i) emit(Word{found[i], stress});
    // In this branch every candidate was tried, so tries is the whole count and possible is the
    // number found.
    if (give < r.count) throw shortfall(give, static_cast<std::uint64_t>(ways[change]), true, static_cast<double>(found.size()));
    return;
  }

  // The sampling budget is 2000 candidates per wanted word, and never less than 200000.
  const std::uint64_t budget = std::max<std::uint64_t>(200000, 2000 * r.count);
  std::unordered_set<std::u32string> seen;
  std::vector<std::size_t> order(n);
  std::uint64_t made = 0, tries = 0;
  for (; made < r.count && tries < budget; ++tries) {
    // `change` segments by a partial shuffle, kept in order, and an option for each.
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    // A partial Fisher–Yates shuffle puts `change` distinct positions first. They are sorted
    // because build needs which ascending.
    for (std::size_t k = 0; k < change; ++k)
      std::swap(order[k], order[k + wordgen::DrawBelow(g, static_cast<std::uint32_t>(n - k))]);
    std::copy_n(order.begin(), change, which.begin());
    std::sort(which.begin(), which.end());
    for (std::size_t k = 0; k < change; ++k)
      choice[k] = wordgen::DrawBelow(g, static_cast<std::uint32_t>(options[which[k]].size()));
    std::u32string w = build();
    // Every candidate is remembered, legal or not, so none is checked twice. A repeat still uses
    // up a try.
    if (seen.contains(w)) continue;
    seen.insert(w);
    if (!acceptable(w)) continue;
    emit(Word{std::move(w), stress});
    ++made;
  }
  if (made < r.count) throw shortfall(made, tries, false, -1);
}

std::vector<Word> Generator::LookAlikes(const LikeRequest& r) const {
  std::vector<Word> out;
  LookAlikes(r, [&](const Word& w) { out.push_back(w); });
  return out;
}

}  // namespace pseudowords
