// SPDX-License-Identifier: GPL-3.0-or-later
#include "WordGen.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <unordered_set>

#include "Error.h"

namespace wordgen {
namespace {

std::mt19937& Generator() {
  // One generator serves the whole process. It is seeded from random_device on first use, and
  // Randomize reseeds it.
  static std::mt19937 generator(std::random_device{}());
  return generator;
}

}  // namespace

void Randomize() {
  // The seed is the system clock's tick count, so the sequence after this call depends on the
  // moment it is made.
  Generator().seed(static_cast<std::mt19937::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
}

std::string DrawSyllable(std::mt19937& g) {
  std::string s;
  // A draw of 1 gives consonant then vowel; 0 gives vowel then consonant. The draw order is fixed,
  // so the same seed always yields the same syllable.
  if (DrawBelow(g, 2) == 1) {
    const auto vowel = Vowels[DrawBelow(g, Vowels.size())];
    s = Consonants[DrawBelow(g, Consonants.size())];
    return s += vowel;
  }
  const auto consonant = Consonants[DrawBelow(g, Consonants.size())];
  s = Vowels[DrawBelow(g, Vowels.size())];
  return s += consonant;
}

void DrawPool(text::TStringList& pool, int count, std::mt19937& g) {
  // A negative count is clamped to 0, which leaves an empty pool.
  pool.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (std::string& syllable : pool) syllable = DrawSyllable(g);
}

void DrawPool(text::TStringList& pool, int count) { DrawPool(pool, count, Generator()); }

std::string BuildWord(const text::TStringList& pool, int n, std::mt19937& g) {
  std::string word;
  if (n > 0) word.reserve(static_cast<std::size_t>(n) * 4);
  for (int i = 0; i < n; ++i)
    word += pool[DrawBelow(g, static_cast<std::uint32_t>(pool.size()))];
  return word;
}

std::string BuildWord(const text::TStringList& pool, int n) { return BuildWord(pool, n, Generator()); }

void MakeWords(const WordRequest& request, const std::function<bool(const std::string&)>& refuse,
               const std::function<void(const std::string&)>& emit) {
  // The syllable count is checked before anything is drawn.
  if (request.syllables < 1 || request.syllables > kMaxSyllables)
    throw kelvora::InputError(kelvora::Format(
        kelvora::Tr("The number of syllables {1} is out of range (from 1 to {2})"), request.syllables, kMaxSyllables));
  // The local generator is seeded from the request, so the same request gives the same words
  // whatever the shared generator's state.
  std::mt19937 g(request.seed);
  text::TStringList pool;
  std::unordered_set<std::string> seen;
  // Words that keep being refused mean the request asks for more distinct
  // words than can exist; give up rather than loop for ever.
  constexpr std::uint64_t kMaxRefusedInARow = 100000;
  std::uint64_t refusedInARow = 0;
  for (std::uint64_t made = 0; made < request.count;) {
    const text::TStringList* from = &request.syllableList;
    // With no syllable list given, a fresh random pool is drawn for every word.
    if (from->empty()) {
      DrawPool(pool, kPoolSize, g);
      from = &pool;
    }
    std::string word = BuildWord(*from, request.syllables, g);
    if ((request.unique && seen.contains(word)) || (refuse && refuse(word))) {
      // Only consecutive refusals count, because any accepted word resets the counter.
      if (++refusedInARow == kMaxRefusedInARow)
        // Counts stand after a colon, so no noun has to agree with them.
        throw kelvora::InputError(
            kelvora::Format(kelvora::Tr("Words wanted: {1}, made: {2}; no new words are found any "
                                        "more: ask for fewer words or more syllables a word"),
                            request.count, made));
      continue;
    }
    refusedInARow = 0;
    if (request.unique) seen.insert(word);
    emit(word);
    ++made;
  }
}

int ParseSyllableCount(const std::string& s) {
  const auto n = static_cast<int>(text::ParseInteger(s, INT32_MIN, INT32_MAX));
  // Only the upper bound is checked here; values of 0 or below are returned as they are.
  if (n > kMaxSyllables)
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("Syllables {1} are too many: a word can have at most {2} syllables"),
                        kelvora::Quote(s), kMaxSyllables));
  return n;
}

}  // namespace wordgen
