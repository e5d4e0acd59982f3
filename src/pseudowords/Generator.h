// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stimulus-grade Russian pseudo-words: legal by the learned rules
// (Phonotactics.h), stressed where asked, neither spelled nor sounding like
// a real word (RealWords.h), the same for the same seed and options on
// every run and build. Also look-alikes of a given word.
//
// Typical use:
//   const auto model = pseudowords::Model::Load(pseudowords::DefaultTablesPath());
//   pseudowords::Request r;
//   r.count = 20; r.syllables = 3; r.seed = 7; r.stress = pseudowords::ParseStressChoice("balanced");
//   pseudowords::Generator(model).Generate(r, [](const pseudowords::Word& w) { puts(Marked(w).c_str()); });
//
// Requests that cannot be met end in a ShortfallError after every word that
// could be made was emitted; it says in Russian which constraint ran out and
// carries the numbers for the caller's own hints. Messages name no option:
// the same words come from the window and the command line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Error.h"
#include "Phonotactics.h"
#include "RealWords.h"
#include "Tables.h"

namespace pseudowords {

// The tables and what is derived from them, loaded once and shared by
// every generator. Loading takes well under a second.
class Model {
 public:
  // Reads a tables file (Tables::Load); `minEntries` 0 keeps the file's
  // legality threshold. Throws a world error naming the file.
  static Model Load(const std::string& path, std::uint32_t minEntries = 0);
  explicit Model(Tables tables, std::uint32_t minEntries = 0);

  const Tables& tables() const { return *tables_; }
  const Phonotactics& phonotactics() const { return *phonotactics_; }
  const RealWords& realWords() const { return *realWords_; }

 private:
  std::unique_ptr<const Tables> tables_;
  std::unique_ptr<const Phonotactics> phonotactics_;
  std::unique_ptr<const RealWords> realWords_;
};

// Where the tables are installed: kTablesFileName beside the running
// program (<libdir>/kelvora when installed, the executable's folder in a
// build tree).
std::string DefaultTablesPath();

struct Word {
  std::u32string letters;  // lower case
  int stress = 0;          // 0-based index of the stressed vowel
};
// "пак+ута": the word in the stress notation (russian/Stress.h).
std::string Marked(const Word& w);
// "пакута": without the mark; the name of its sound file.
std::string Plain(const Word& w);

// Letter segments of a word: each vowel letter, and each consonant letter
// with the ь or ъ after it. Look-alikes change whole segments.
std::vector<std::u32string> Segments(std::u32string_view letters);
// One letter per segment: V for a vowel, C for a consonant: "CVCVCV".
std::string Skeleton(std::u32string_view letters);

enum class StressMode {
  First,
  Last,
  Random,    // each word's stress drawn evenly from its syllables
  Balanced,  // over the set, every position as often as the others, give or take one
  Syllable,  // the given syllable of every word
};
struct StressChoice {
  StressMode mode = StressMode::Random;
  int syllable = 0;  // 1-based, for StressMode::Syllable
};
// "first", "last", "random", "balanced", or a syllable number from 1.
// Throws an input error quoting the text otherwise.
StressChoice ParseStressChoice(std::string_view text);

inline constexpr int kMaxSyllables = 12;

struct Request {
  std::uint64_t count = 0;
  int syllables = 3;  // 1..kMaxSyllables; with a syllable list, list items per word
  std::uint32_t seed = 0;
  bool unique = false;     // no word twice
  bool allowReal = false;  // keep real words and their sound-alikes
  StressChoice stress;
  // Syllables to join, drawn evenly with repeats; empty for words drawn
  // from the learned rules. Words made of them must still be legal, and
  // their syllables are their vowels, however many each item has.
  std::vector<std::string> syllableList;
};

struct LikeRequest {
  // A word in the stress notation. Its stress must be marked unless ё or a
  // single vowel fixes it.
  std::string reference;
  std::uint64_t count = 0;
  std::uint32_t seed = 0;
  bool allowReal = false;
};

// What ran out.
enum class Constraint {
  Unique,      // every distinct word the rules let be drawn was already made
  RealWords,   // the words left are real words or sound like them
  Legality,    // the given syllables hardly ever make a legal word
  Stress,      // the words cannot carry the chosen stress (too few syllables, ё elsewhere)
  LookAlikes,  // the reference has fewer legal look-alikes than asked for
};

struct Shortfall {
  Constraint constraint = Constraint::Unique;
  std::uint64_t wanted = 0;
  std::uint64_t made = 0;
  std::uint64_t tries = 0;   // candidates in the last block (nearly all refused), or tried in all
  bool exhaustive = false;   // every possible candidate was tried
  double possible = -1;      // legal words of the length, or look-alikes in all; -1 unknown
  std::string reference;     // the look-alikes' reference word, marked
};

class ShortfallError : public kelvora::Error {
 public:
  explicit ShortfallError(Shortfall s);
  const Shortfall& shortfall() const { return shortfall_; }

 private:
  Shortfall shortfall_;
};

class Generator {
 public:
  // `model` must outlive this.
  explicit Generator(const Model& model) : model_(model) {}

  // Emits r.count words, in order. Throws an input error for a request that
  // makes no sense (syllables out of range, a stressed syllable past the
  // word, a syllable list with no Russian syllable), and a ShortfallError
  // once kGiveUpBlock candidates in a row give fewer than kGiveUpBelow
  // words (repeats, real words, illegal words, the wrong stress), so a
  // request that can no longer be met ends in seconds.
  void Generate(const Request& r, const std::function<void(const Word&)>& emit) const;
  std::vector<Word> Generate(const Request& r) const;

  // Emits r.count distinct look-alikes of r.reference, as Wuggy's classic
  // generator makes them: the same skeleton, syllables and stress, and
  // round(N/3) (at least 1) of its N segments changed, so about two thirds
  // stay; each legal, ё only under the stress. Small candidate spaces are
  // searched whole, so a ShortfallError there means no more exist; larger
  // ones are sampled. Throws an input error for a reference it cannot read.
  void LookAlikes(const LikeRequest& r, const std::function<void(const Word&)>& emit) const;
  std::vector<Word> LookAlikes(const LikeRequest& r) const;

  static constexpr std::uint64_t kGiveUpBlock = 100000;
  static constexpr std::uint64_t kGiveUpBelow = 100;

 private:
  const Model& model_;
};

}  // namespace pseudowords
