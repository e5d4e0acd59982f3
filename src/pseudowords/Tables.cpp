// SPDX-License-Identifier: GPL-3.0-or-later
#include "Tables.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "Affixes.h"
#include "Alphabet.h"
#include "AtomicFile.h"
#include "Error.h"
#include "Letters.h"
#include "Pronunciation.h"

namespace pseudowords {

// Each vowel ends one stretch and starts the next, so neighbouring stretches share their vowel.
// For "слово" the vowels sit at 2 and 4, giving Initial "сло", Medial "ово" and Final "о". A word
// with no vowel yields an empty list.
std::vector<StretchView> Stretches(std::u32string_view letters) {
  std::vector<StretchView> out;
  std::size_t previous = std::u32string_view::npos;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (!russian::IsVowelLetter(letters[i])) continue;
    // The first vowel has no earlier one, so its stretch runs from the word's start.
    if (previous == std::u32string_view::npos) out.push_back({StretchKind::Initial, letters.substr(0, i + 1)});
    else out.push_back({StretchKind::Medial, letters.substr(previous, i - previous + 1)});
    previous = i;
  }
  // The last vowel found opens the Final stretch, which runs to the end of the word.
  if (previous != std::u32string_view::npos) out.push_back({StretchKind::Final, letters.substr(previous)});
  return out;
}

namespace {

// Written both at the start and as the end mark, so Load notices a file cut short.
constexpr char kMagic[8] = {'K', 'L', 'V', 'P', 'S', 'W', 'D', '1'};
constexpr std::uint32_t kVersion = 2;

// Writes the value's raw bytes in host byte order and size, so Save and Load must use the same
// fixed-width types in the same order.
template <typename T>
void Put(std::ostream& out, T v) {
  out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
T Get(std::istream& in) {
  T v{};
  // A short read throws runtime_error, which Load turns into a world error naming the file.
  if (!in.read(reinterpret_cast<char*>(&v), sizeof v)) throw std::runtime_error("truncated");
  return v;
}

}  // namespace

// Builds the whole image in memory, then writes it through AtomicFile. The field order here must
// match Load exactly: header and counts, source, pairs, stretches, then the three Dawgs and the
// end mark.
void Tables::Save(const std::string& path) const {
  std::ostringstream out(std::ios::binary);
  out.write(kMagic, sizeof kMagic);
  Put(out, kVersion);
  Put(out, minEntries);
  Put(out, entries);
  Put(out, forms);
  // Source is stored as a 32-bit length followed by its bytes.
  Put(out, static_cast<std::uint32_t>(source.size()));
  out.write(source.data(), static_cast<std::streamsize>(source.size()));
  Put(out, static_cast<std::uint32_t>(pairs.size()));
  for (const Counts& c : pairs) {
    Put(out, c.entries);
    Put(out, c.forms);
  }
  Put(out, static_cast<std::uint32_t>(stretches.size()));
  for (const Stretch& s : stretches) {
    Put(out, static_cast<std::uint8_t>(s.kind));
    Put(out, static_cast<std::uint8_t>(s.letters.size()));
    // Letters are stored as their codes; Load maps them back with LetterOf.
    for (const char32_t c : s.letters) Put(out, LetterCode(c));
    Put(out, s.counts.entries);
    Put(out, s.counts.forms);
  }
  spellings.Write(out);
  reversedSpellings.Write(out);
  sounds.Write(out);
  out.write(kMagic, sizeof kMagic);
  const std::string bytes = out.str();

  files::AtomicFile file(path);
  // Retries partial writes and EINTR; a zero return or any other error throws with errno's text.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw kelvora::WorldError(kelvora::Format(kelvora::Tr("Could not write the tables into {1}: {2}"),
                                                kelvora::Quote(path), std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
  // Commit comes only after every byte has been written.
  file.Commit();
}

// Reads fields in Save's order. Any runtime_error or bad_alloc from malformed data becomes one
// world error, so callers see a single message for any bad file.
Tables Tables::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw kelvora::WorldError(
        kelvora::Format(kelvora::Tr("Could not open the tables of Russian words {1}: {2}. They are "
                                    "installed with the program; reinstall it"),
                        kelvora::Quote(path), std::strerror(errno)));
  // Built before the try so that both catch clauses can use it.
  const std::string broken = kelvora::Format(
      kelvora::Tr("The file of tables of Russian words {1} is damaged or from another version"), kelvora::Quote(path));
  try {
    char magic[sizeof kMagic];
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        Get<std::uint32_t>(in) != kVersion)
      throw std::runtime_error("not a table file");
    Tables t;
    t.minEntries = Get<std::uint32_t>(in);
    t.entries = Get<std::uint64_t>(in);
    t.forms = Get<std::uint64_t>(in);
    // The length comes from the file, so a damaged value can ask for a huge buffer; the bad_alloc
    // catch below covers that.
    t.source.resize(Get<std::uint32_t>(in));
    if (!in.read(t.source.data(), static_cast<std::streamsize>(t.source.size()))) throw std::runtime_error("short");
    const auto pairCount = Get<std::uint32_t>(in);
    // The table must be exactly kLetterCodes squared entries, so every index PairIndex produces
    // stays in range.
    if (pairCount != kLetterCodes * kLetterCodes) throw std::runtime_error("pairs");
    t.pairs.resize(pairCount);
    for (Counts& c : t.pairs) {
      c.entries = Get<std::uint32_t>(in);
      c.forms = Get<std::uint32_t>(in);
    }
    t.stretches.resize(Get<std::uint32_t>(in));
    for (Stretch& s : t.stretches) {
      const auto kind = Get<std::uint8_t>(in);
      // Only the three kinds up to Final are valid.
      if (kind > static_cast<std::uint8_t>(StretchKind::Final)) throw std::runtime_error("kind");
      s.kind = static_cast<StretchKind>(kind);
      s.letters.resize(Get<std::uint8_t>(in));
      for (char32_t& c : s.letters) {
        const auto code = Get<std::uint8_t>(in);
        // kEdge marks word edges in pairs, so a stretch letter with that code, or any code past
        // the table, means the file is damaged.
        if (code == kEdge || code >= kLetterCodes) throw std::runtime_error("letter");
        c = LetterOf(code);
      }
      s.counts.entries = Get<std::uint32_t>(in);
      s.counts.forms = Get<std::uint32_t>(in);
    }
    t.spellings = Dawg::Read(in);
    t.reversedSpellings = Dawg::Read(in);
    t.sounds = Dawg::Read(in);
    // The end mark after the Dawgs catches a file that was cut short or has a misread size.
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
      throw std::runtime_error("no end mark");
    return t;
  } catch (const std::runtime_error&) {
    throw kelvora::WorldError(broken);
  } catch (const std::bad_alloc&) {
    throw kelvora::WorldError(broken);
  }
}

namespace {

// What one dictionary entry's forms have, each thing once.
struct EntrySeen {
  // Kind and letters; the set keeps a stretch that recurs in several forms of one entry to a
  // single count.
  std::set<std::pair<int, std::u32string>> stretches;
  // Indices from PairIndex, kept once per entry.
  std::set<int> pairs;
};

// Row-major index into pairs. U'\0' stands for a word edge, so a start pair is PairIndex(U'\0',
// first letter).
int PairIndex(char32_t a, char32_t b) { return LetterCode(a) * kLetterCodes + LetterCode(b); }

}  // namespace

// The expander calls back once per form, with the form's entry number. Each form feeds the
// per-entry sets and, when first seen, the per-form counts. Each entry's sets are added to entries
// on the next entry change and once after the end. The sorted key lists are turned into Dawgs
// last.
Tables Learn(std::istream& dic, std::istream& aff, const LearnOptions& options, std::ostream* formsOut) {
  const AffixRules rules(aff);
  Tables t;
  t.minEntries = options.minEntries;
  t.source = options.source;
  t.pairs.assign(kLetterCodes * kLetterCodes, Counts{});
  std::map<std::pair<int, std::u32string>, Counts> stretches;
  std::unordered_set<std::u32string> seen;
  std::vector<std::string> spellings, reversed, sounds;
  EntrySeen entry;
  // Adds one entry to each stretch and pair the finished entry had, then clears the sets for the
  // next one.
  const auto closeEntry = [&] {
    for (const auto& s : entry.stretches) ++stretches[s].entries;
    for (const int p : entry.pairs) ++t.pairs[static_cast<std::size_t>(p)].entries;
    entry = EntrySeen{};
  };

  std::size_t current = 0;
  std::u32string letters;
  ExpandDictionary(dic, rules, [&](std::size_t number, std::u32string_view form) {
    // The t.entries == 0 test starts an entry on the first form even when its number equals
    // current's initial 0. Closing the still-empty set at that point adds nothing.
    if (number != current || t.entries == 0) {
      closeEntry();
      current = number;
      ++t.entries;
    }
    // Written before any filtering, in the dictionary's own spelling.
    if (formsOut) *formsOut << russian::Encode(form) << '\n';
    letters.assign(form);
    int capitals = 0;
    // An empty form starts as non-Russian, and so does a form with any character that is not a
    // letter once lowered; both are skipped.
    bool russian = !letters.empty();
    for (char32_t& c : letters) {
      if (c != russian::ToLower(c)) ++capitals;
      c = russian::ToLower(c);
      russian = russian && russian::IsLetter(c);
    }
    if (!russian) return;
    // Abbreviations go only into spellings, with a mark, and are never counted. Their entry was
    // still counted above.
    if (capitals >= 2) {
      spellings.push_back(SpellingKey(letters) + static_cast<char>(kAbbreviationMark));
      return;
    }
    const auto parts = Stretches(letters);
    // Entry sets are filled before the duplicate check, so a form repeated under another entry
    // still counts for that entry.
    for (const StretchView& s : parts) entry.stretches.emplace(static_cast<int>(s.kind), s.letters);
    // front() and back() are safe because empty forms returned above.
    entry.pairs.insert(PairIndex(U'\0', letters.front()));
    entry.pairs.insert(PairIndex(letters.back(), U'\0'));
    for (std::size_t i = 0; i + 1 < letters.size(); ++i) entry.pairs.insert(PairIndex(letters[i], letters[i + 1]));
    // Forms seen in any earlier entry add no form counts or keys.
    if (!seen.insert(letters).second) return;

    ++t.forms;
    for (const StretchView& s : parts) ++stretches[{static_cast<int>(s.kind), std::u32string(s.letters)}].forms;
    ++t.pairs[static_cast<std::size_t>(PairIndex(U'\0', letters.front()))].forms;
    ++t.pairs[static_cast<std::size_t>(PairIndex(letters.back(), U'\0'))].forms;
    for (std::size_t i = 0; i + 1 < letters.size(); ++i)
      ++t.pairs[static_cast<std::size_t>(PairIndex(letters[i], letters[i + 1]))].forms;
    spellings.push_back(SpellingKey(letters));
    // The byte-wise reverse of the spelling key just pushed.
    reversed.emplace_back(spellings.back().rbegin(), spellings.back().rend());
    const russian::Phonemic p = russian::ToPhonemic(letters);
    sounds.emplace_back(p.begin(), p.end());
  });
  closeEntry();

  // std::map iterates by kind, then letters, which gives the sorted order the stretches field
  // relies on.
  for (auto& [key, counts] : stretches)
    t.stretches.push_back(Stretch{static_cast<StretchKind>(key.first), key.second, counts});
  // Abbreviation keys skip the seen check and can repeat, so each list is sorted and deduplicated
  // before Build gets it.
  for (auto* list : {&spellings, &reversed, &sounds}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  t.spellings = Dawg::Build(spellings);
  t.reversedSpellings = Dawg::Build(reversed);
  t.sounds = Dawg::Build(sounds);
  return t;
}

}  // namespace pseudowords
