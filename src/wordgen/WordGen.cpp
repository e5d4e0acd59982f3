#include "WordGen.h"

#include <chrono>
#include <random>
#include "Error.h"

namespace wordgen {
namespace {

std::mt19937& Generator() {
  static std::mt19937 generator(std::random_device{}());
  return generator;
}

}  // namespace

void Randomize() {
  Generator().seed(static_cast<std::mt19937::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
}

int Random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Generator()); }

std::string DrawSyllable() {
  if (Random(2) == 1) {
    const auto vowel = Vowels[static_cast<std::size_t>(Random(static_cast<int>(Vowels.size())))];
    const auto consonant = Consonants[static_cast<std::size_t>(Random(static_cast<int>(Consonants.size())))];
    return std::string(consonant) + std::string(vowel);
  }
  const auto consonant = Consonants[static_cast<std::size_t>(Random(static_cast<int>(Consonants.size())))];
  const auto vowel = Vowels[static_cast<std::size_t>(Random(static_cast<int>(Vowels.size())))];
  return std::string(vowel) + std::string(consonant);
}

void DrawPool(text::TStringList& pool, int count) {
  pool.clear();
  for (int i = 0; i < count; ++i) pool.push_back(DrawSyllable());
}

std::string BuildWord(const text::TStringList& pool, int n) {
  std::string word;
  if (n > 0) word.reserve(static_cast<std::size_t>(n) * 4);
  for (int i = 0; i < n; ++i)
    word += pool[static_cast<std::size_t>(Random(static_cast<int>(pool.size())))];
  return word;
}

int ParseSyllableCount(const std::string& s) {
  const int n = text::StrToInt(s);
  if (n > kMaxSyllables)
    throw kelvora::InputError("Слогов " + kelvora::Quote(s) + " слишком много: в слове может быть не больше " +
                           std::to_string(kMaxSyllables) + " слогов");
  return n;
}

}  // namespace wordgen
