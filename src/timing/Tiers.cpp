// SPDX-License-Identifier: GPL-3.0-or-later
#include "Tiers.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Error.h"
#include "Syllables.h"

namespace timing {
namespace {

using Kind = engines::Mark::Kind;

// A phone that lasts at least one sample in the file.
struct Phone {
  std::int64_t engineStart = 0;
  std::int64_t begin = 0, end = 0;  // file samples
  std::string label;
  bool stressed = false;
  // Position among the Phone marks before sorting, counting pauses and phones dropped later;
  // SyllableOfGiven matches it against Syllable::firstPhone.
  std::size_t index = 0;  // among the Phone marks as given
  // Index into the sorted word marks of the last word whose mark is at or before engineStart; -1
  // when the phone comes before every word mark.
  std::ptrdiff_t word = -1;
  bool pause() const { return label.empty(); }
};

// A stretch of file samples from begin up to end, with its label; an empty label is silence.
struct Span {
  std::int64_t begin = 0, end = 0;
  std::string label;
};

struct WordMark {
  std::int64_t sample = 0;
  std::string label;
};

// An interval tier over 0..frames from spans in order; what no span covers
// is empty, and empty neighbours are one interval.
IntervalTier Cover(const char* name, const std::vector<Span>& spans, const SampleMap& map) {
  std::vector<Span> cover;
  std::int64_t at = 0;
  // Each added stretch moves `at` to its end; an empty stretch right after an empty one extends it
  // instead, so a gap and a pause phone beside it become one interval.
  const auto add = [&](std::int64_t begin, std::int64_t end, const std::string& label) {
    if (label.empty() && !cover.empty() && cover.back().label.empty())
      cover.back().end = end;
    else
      cover.push_back({begin, end, label});
    at = end;
  };
  for (const Span& s : spans) {
    // A span starting before the previous one ended is cut to start at `at`, and skipped if
    // nothing is left: spans 0..10 and 8..20 give 0..10 and 10..20.
    const std::int64_t begin = std::max(s.begin, at);
    if (s.end <= begin) continue;
    if (begin > at) add(at, begin, "");
    add(begin, s.end, s.label);
  }
  // Trailing silence up to the file's last sample: spans 0..10 "a" and 15..20 "" over 30 frames
  // give 0..10 "a" and a single empty 10..30.
  if (at < map.frames) add(at, map.frames, "");
  IntervalTier tier{name, {}};
  const double rate = map.outRate;
  for (const Span& s : cover)
    tier.intervals.push_back({static_cast<double>(s.begin) / rate, static_cast<double>(s.end) / rate, s.label});
  return tier;
}

std::vector<Phone> PhonesInFile(std::span<const engines::Mark> marks, std::int64_t engineSamples,
                                const SampleMap& map, const std::vector<WordMark>& words) {
  std::vector<Phone> all;
  for (const engines::Mark& m : marks)
    if (m.kind == Kind::Phone) all.push_back({m.sample, 0, 0, m.label, m.stressed, all.size(), -1});
  std::stable_sort(all.begin(), all.end(),
                   [](const Phone& a, const Phone& b) { return a.engineStart < b.engineStart; });
  const std::int64_t speechEnd = map.Sample(engineSamples);
  std::vector<Phone> kept;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Phone& p = all[i];
    p.begin = map.Sample(p.engineStart);
    // A phone ends where the next phone mark lands in the file, even when that next phone is
    // dropped later, and never past the end of the engine's speech.
    const std::int64_t next = i + 1 < all.size() ? map.Sample(all[i + 1].engineStart) : speechEnd;
    p.end = std::min(next, speechEnd);
    // Phones lasting no whole file sample are dropped, so every later step sees only phones with
    // begin < end.
    if (p.end <= p.begin) continue;
    // upper_bound finds the first word whose mark is after the phone's start; the owner is the one
    // before it. This needs `words` sorted by sample. E.g. word marks at 0 and 500: a phone at 480
    // belongs to word 0, one at 500 to word 1.
    const auto owner = std::upper_bound(words.begin(), words.end(), p.engineStart,
                                        [](std::int64_t s, const WordMark& w) { return s < w.sample; });
    p.word = (owner - words.begin()) - 1;
    kept.push_back(std::move(p));
  }
  return kept;
}

std::vector<Span> WordSpans(const std::vector<WordMark>& words, const std::vector<Phone>& phones,
                            std::int64_t engineSamples, const SampleMap& map) {
  // Phones come in the order of their words.
  std::vector<Span> own(words.size(), Span{-1, -1, {}});
  for (const Phone& p : phones) {
    // Pauses add nothing to a word, so it ends with its last spoken phone; phones before the first
    // word mark belong to no word.
    if (p.word < 0 || p.pause()) continue;
    Span& s = own[static_cast<std::size_t>(p.word)];
    if (s.begin < 0) s.begin = p.begin;
    s.end = p.end;
  }
  const std::int64_t speechEnd = map.Sample(engineSamples);
  std::vector<Span> spans;
  for (std::size_t w = 0; w < words.size(); ++w) {
    std::int64_t begin = own[w].begin, end = own[w].end;
    if (begin < 0) {
      // No phone of its own: it may only fill a stretch no phone covers.
      begin = map.Sample(words[w].sample);
      end = std::min(w + 1 < words.size() ? map.Sample(words[w + 1].sample) : speechEnd, speechEnd);
      // A binary search that takes `phones` as ordered by end: the word stops at the first phone
      // ending after its mark. E.g. marks at 100 and 300: a phone 200..250 gives 100..200; a phone
      // 50..150 leaves no length, so no span.
      const auto after = std::upper_bound(phones.begin(), phones.end(), begin,
                                          [](std::int64_t at, const Phone& p) { return at < p.end; });
      if (after != phones.end()) end = std::min(end, std::max(after->begin, begin));
    }
    // Words left with no length are dropped; Cover trims any span that overlaps the one before.
    if (end > begin) spans.push_back({begin, end, words[w].label});
  }
  return spans;
}

// The syllable each phone that is no pause belongs to, numbered in order;
// pauses get -1.
std::vector<std::ptrdiff_t> SyllableOfRule(const std::vector<Phone>& phones) {
  // Each word's phones. eSpeak NG puts silent phones inside words too
  // ("здра", "бодр"): they split neither.
  struct Stretch {
    // Pauses between a word's first and last phones stay inside this range.
    std::size_t first, last;  // indices into phones, inclusive
    // A stretch folded into the next one leaves that one's own value unchanged.
    bool hasVowel;
  };
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    if (phones[i].pause()) continue;
    const bool vowel = Classify(phones[i].label) == SoundClass::Vowel;
    // Consecutive non-pause phones of the same word join one stretch, even with a pause between
    // them; phones before the first word mark (word -1) share one.
    if (!stretches.empty() && phones[stretches.back().last].word == phones[i].word) {
      stretches.back().last = i;
      stretches.back().hasVowel |= vowel;
    } else {
      stretches.push_back({i, i, vowel});
    }
  }
  // A word without a vowel leans on a neighbour it touches, the next first.
  std::vector<Stretch> merged;
  for (std::size_t s = 0; s < stretches.size(); ++s) {
    Stretch cur = stretches[s];
    // Touching means no phone, not even a pause, lies between them. A vowel-less stretch is folded
    // into the next by moving that one's start back: stretches 3..3 and 4..7 become 3..7.
    if (!cur.hasVowel && s + 1 < stretches.size() && stretches[s + 1].first == cur.last + 1) {
      stretches[s + 1].first = cur.first;
      continue;
    }
    // Otherwise it extends the last merged stretch if that one ends just before it, and stands
    // alone if neither neighbour touches.
    if (!cur.hasVowel && !merged.empty() && merged.back().last + 1 == cur.first) {
      merged.back().last = cur.last;
      continue;
    }
    merged.push_back(cur);
  }
  std::vector<std::ptrdiff_t> syllable(phones.size(), -1);
  std::ptrdiff_t next = 0;
  for (const Stretch& s : merged) {
    std::vector<std::size_t> at;  // the stretch's phones, pauses left out
    std::vector<std::string> labels;
    for (std::size_t i = s.first; i <= s.last; ++i) {
      if (phones[i].pause()) continue;
      at.push_back(i);
      labels.push_back(phones[i].label);
    }
    // SyllableStarts sees one stretch's labels and gives positions in them; numbering runs on
    // across stretches.
    const std::vector<std::size_t> starts = SyllableStarts(labels);
    // Each listed start opens the next number, and every phone takes the last number opened: with
    // next at 5 and starts {0, 2} over four phones, they get 5, 5, 6, 6.
    for (std::size_t j = 0, k = 0; j < at.size(); ++j) {
      if (k < starts.size() && starts[k] == j) ++k, ++next;
      syllable[at[j]] = next - 1;
    }
  }
  return syllable;
}

std::vector<std::ptrdiff_t> SyllableOfGiven(const std::vector<Phone>& phones, std::span<const Syllable> given) {
  // The binary search below needs strictly increasing firstPhone; equal or falling values throw.
  for (std::size_t k = 1; k < given.size(); ++k)
    if (given[k].firstPhone <= given[k - 1].firstPhone)
      throw std::invalid_argument("timing::BuildTextGrid: syllables out of order");
  std::vector<std::ptrdiff_t> syllable(phones.size(), -1);
  for (std::size_t i = 0; i < phones.size(); ++i) {
    if (phones[i].pause()) continue;
    // The last given syllable whose firstPhone is at or before the phone's index; a phone before
    // the first is clamped to syllable 0. E.g. firstPhone {0, 3}: indices 0..2 go to 0, 3 and on
    // to 1.
    const auto after = std::upper_bound(given.begin(), given.end(), phones[i].index,
                                        [](std::size_t index, const Syllable& s) { return index < s.firstPhone; });
    syllable[i] = std::max<std::ptrdiff_t>((after - given.begin()) - 1, 0);
  }
  return syllable;
}

std::vector<Span> SyllableSpans(const std::vector<Phone>& phones, std::span<const Syllable> given) {
  const std::vector<std::ptrdiff_t> syllable = given.empty() ? SyllableOfRule(phones) : SyllableOfGiven(phones, given);
  std::vector<Span> spans;
  std::vector<std::ptrdiff_t> of;  // the syllable of each span
  for (std::size_t i = 0; i < phones.size(); ++i) {
    // Pauses (syllable -1) open no span.
    if (syllable[i] < 0) continue;
    // A silent phone between two of one syllable's is part of it.
    if (!of.empty() && of.back() == syllable[i]) {
      spans.back().end = phones[i].end;
      // A syllable's label is its phones' labels joined with nothing between.
      spans.back().label += phones[i].label;
    } else {
      spans.push_back({phones[i].begin, phones[i].end, phones[i].label});
      // A number that comes back after another syllable starts a new span.
      of.push_back(syllable[i]);
    }
  }
  // A non-empty given label replaces the joined phone labels; SyllableOfGiven's numbers lie within
  // 0..given.size()-1, so the lookup stays in range.
  if (!given.empty())
    for (std::size_t k = 0; k < spans.size(); ++k)
      if (const std::string& label = given[static_cast<std::size_t>(of[k])].label; !label.empty()) spans[k].label = label;
  return spans;
}

}  // namespace

TextGrid BuildTextGrid(std::span<const engines::Mark> marks, std::int64_t engineSamples, const SampleMap& map,
                       std::span<const Syllable> syllables) {
  if (map.frames <= 0)
    throw kelvora::InputError(kelvora::Tr("A TextGrid cannot be built for a sound without a single sample"));
  std::vector<WordMark> words;
  for (const engines::Mark& m : marks)
    if (m.kind == Kind::Word) words.push_back({m.sample, m.label});
  // Ties keep the order given; PhonesInFile and WordSpans search word marks by sample.
  std::stable_sort(words.begin(), words.end(), [](const WordMark& a, const WordMark& b) { return a.sample < b.sample; });
  const std::vector<Phone> phones = PhonesInFile(marks, engineSamples, map, words);

  std::vector<Span> phoneSpans;
  PointTier stress{kStressTier, {}};
  for (const Phone& p : phones) {
    // Pauses included: their empty label lets Cover merge them with the silence around.
    phoneSpans.push_back({p.begin, p.end, p.label});
    if (p.stressed && !p.pause())
      stress.points.push_back({static_cast<double>(p.begin + (p.end - p.begin) / 2) / map.outRate, p.label});
  }
  TextGrid grid{0.0, map.Duration(), {}};
  grid.tiers.emplace_back(Cover(kWordsTier, WordSpans(words, phones, engineSamples, map), map));
  grid.tiers.emplace_back(Cover(kSyllablesTier, SyllableSpans(phones, syllables), map));
  grid.tiers.emplace_back(Cover(kPhonesTier, phoneSpans, map));
  grid.tiers.emplace_back(std::move(stress));
  return grid;
}

}  // namespace timing
