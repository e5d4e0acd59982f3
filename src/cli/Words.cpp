// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli words: seeded pseudo-words. By default legal Russian by the
// rules learned from the dictionary, with a chosen stress, neither spelled
// nor sounding like a real word; --any keeps the draw of random two-letter
// syllables of earlier versions, byte for byte.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "AtomicFile.h"
#include "Commands.h"
#include "Error.h"
#include "Generator.h"
#include "Lexicon.h"
#include "Options.h"
#include "StimulusTable.h"
#include "TextFile.h"
#include "WordGen.h"
#include "WriteAll.h"

namespace cli {
namespace {

// Numbers are kept as text so that IntegerOption checks their range and names the option in its
// error. The "5" default shows in --help through capture_default_str.
struct Args {
  std::string count, syllables = "5", seed, syllableFile, stress, likeFile, table;
  std::vector<std::string> like;
  bool unique = false, allowReal = false, any = false;
};

std::vector<std::string> DictionaryFolders() {
  std::vector<std::string> folders;
  // A non-empty DICPATH replaces the system folders entirely. It is split at colons with empty
  // pieces skipped: "a::b:" gives {"a", "b"}.
  if (const char* env = std::getenv("DICPATH"); env && *env) {
    const std::string list = env;
    // start <= size lets a trailing piece be looked at. After the last piece, end + 1 passes size
    // and the loop ends.
    for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
      end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start));
    }
    return folders;
  }
  return {lexicon::kSystemDictionaries};
}

// The core's error with what the user can do about it here.
[[noreturn]] void WithHint(const kelvora::Error& e, const std::string& hint) {
  // The fault is kept, so main still maps it to status 2 for input or 1 otherwise; only the text
  // gains the hint in parentheses.
  throw kelvora::Error(e.fault(), std::string(e.what()) + " (" + hint + ")");
}

// Words go out in large writes; a failure to write is the world's.
class Out {
 public:
  // Output collects in the buffer and is written once it reaches 64 KiB. Callers must call Flush
  // at the end, since nothing writes the rest otherwise.
  void Put(const std::string& line) {
    buffer_ += line;
    buffer_ += '\n';
    if (buffer_.size() >= 65536) Flush();
  }
  void Flush() {
    // A short write and a failed fflush both count as the world's failure, status 1.
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size() || std::fflush(stdout) != 0)
      throw kelvora::WorldError(Tr("Could not write the words to standard output"));
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

// A list file's lines without the spaces around them, blank ones left out,
// or an input error naming the option. A syllable is one piece of a word:
// unless `spacesInside`, a line with a space inside is refused.
text::TStringList ListFile(const std::string& option, const std::string& path, bool spacesInside) {
  std::error_code ec;
  // With ec, exists does not throw; a path it cannot check counts as not found.
  if (!std::filesystem::exists(path, ec))
    BadValue(option, Format(Tr("the file {1} was not found"), kelvora::Quote(path)));
  text::TStringList lines;
  text::LoadFromFile(lines, path);
  text::TStringList kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Blank lines are skipped but still counted, so i + 1 in the message is the line's number in
    // the file.
    const std::string_view line = text::TrimSpaces(lines[i]);
    if (line.empty()) continue;
    // SpaceAt is tried at each position on the rest of the line. The line was trimmed first, so
    // only spaces inside it are refused.
    for (std::size_t at = 0; !spacesInside && at < line.size(); ++at)
      if (text::SpaceAt(line.substr(at)))
        BadValue(option, Format(Tr("file {1}, line {2} {3}: a syllable cannot hold a space"), kelvora::Quote(path),
                                i + 1, kelvora::Quote(line)));
    kept.emplace_back(line);
  }
  // A file of blank lines only is refused like an empty one.
  if (kept.empty()) BadValue(option, Format(Tr("the file {1} has no lines"), kelvora::Quote(path)));
  return kept;
}

std::uint32_t SeedOf(const Args& a) {
  // Without --seed each run draws a fresh seed from random_device. A given one may be anything in
  // the full uint32_t range.
  return a.seed.empty() ? std::random_device{}()
                        : static_cast<std::uint32_t>(IntegerOption("--seed", a.seed, 0, 4294967295LL));
}

// The draw of earlier versions, kept as it was.
void AnyWords(const Args& a, std::uint64_t count, Out& out) {
  // These options are refused before any word is made, so nothing is printed.
  if (!a.stress.empty() || !a.like.empty() || !a.likeFile.empty() || !a.table.empty())
    BadValue("--any",
             Tr("words without rules are made without stress: --stress, --like and --table do not go with it"));
  wordgen::WordRequest request;
  request.count = count;
  request.syllables = static_cast<int>(IntegerOption("-s", a.syllables, 1, wordgen::kMaxSyllables));
  request.seed = SeedOf(a);
  request.unique = a.unique;
  if (!a.syllableFile.empty()) request.syllableList = ListFile("--syllables-file", a.syllableFile, false);
  std::optional<lexicon::Lexicon> lex;
  try {
    // The dictionary is loaded only when real words are to be left out. With --allow-real-words
    // lex stays empty and the filter below always answers false.
    if (!a.allowReal) lex.emplace(DictionaryFolders());
  } catch (const kelvora::Error& e) {
    WithHint(e, Tr("or keep real words with --allow-real-words"));
  }
  try {
    wordgen::MakeWords(
        request, [&lex](const std::string& w) { return lex && lex->IsWord(w); },
        [&](const std::string& w) { out.Put(w); });
  } catch (const kelvora::Error& e) {
    // Only an input fault gets the hint; others pass on unchanged. The words already made are
    // flushed first so they reach standard output before the error.
    if (e.fault() != kelvora::Fault::Input) throw;
    out.Flush();
    WithHint(e, Tr("lower -n or raise -s"));
  }
}

// Maps the constraint that could not be met to the options that loosen it. The final "" covers a
// value outside the listed cases.
std::string HintFor(const pseudowords::Shortfall& s) {
  switch (s.constraint) {
    case pseudowords::Constraint::Unique:
      return Tr("lower -n, raise -s or drop --unique");
    case pseudowords::Constraint::RealWords:
      return Tr("raise -s or add --allow-real-words");
    case pseudowords::Constraint::Legality:
      return Tr("take other syllables in --syllables-file");
    case pseudowords::Constraint::Stress:
      return Tr("choose another --stress or more syllables -s");
    case pseudowords::Constraint::LookAlikes:
      return Tr("lower -n or take another word for --like");
  }
  return "";
}

void LegalWords(const Args& a, std::uint64_t count, Out& out) {
  const std::string tablesPath = pseudowords::DefaultTablesPath();
  const pseudowords::Model model = pseudowords::Model::Load(tablesPath);
  const pseudowords::Generator generator(model);
  const std::uint32_t seed = SeedOf(a);
  std::vector<pseudowords::Word> made;
  // Every word is printed with its marks, and kept for the table only when --table was given.
  const auto emit = [&](const pseudowords::Word& w) {
    out.Put(pseudowords::Marked(w));
    if (!a.table.empty()) made.push_back(w);
  };
  // The table names only the words printed, also when the request fell short.
  const auto writeTable = [&] {
    if (a.table.empty()) return;
    const auto format = pseudowords::TableFormatFor(a.table);
    // hardware_concurrency may answer 0; max makes that one thread.
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string bytes = pseudowords::TableHeader(format);
    for (const pseudowords::Row& row : pseudowords::Describe(model, made, threads))
      bytes += pseudowords::TableLine(row, format);
    // Commit is reached only after every byte was written; a write error throws before it.
    files::AtomicFile file(a.table);
    if (const int err = files::WriteAll(file.fd(), bytes))
      throw kelvora::WorldError(
          Format(Tr("Could not write the table {1}: {2}"), kelvora::Quote(a.table), std::strerror(err)));
    file.Commit();
  };
  try {
    // The --like words come first, then the lines of --like-file in file order. Spaces are allowed
    // inside those lines.
    std::vector<std::string> references = a.like;
    if (!a.likeFile.empty())
      for (std::string& line : ListFile("--like-file", a.likeFile, true)) references.push_back(std::move(line));
    if (!references.empty()) {
      if (!a.stress.empty()) BadValue("--stress", Tr("look-alikes take the stress of their reference word"));
      for (std::size_t i = 0; i < references.size(); ++i) {
        pseudowords::LikeRequest r;
        r.reference = references[i];
        // -n counts per reference, so the total is count times the number of references.
        r.count = count;
        // Each reference gets its own seed, wrapping at 2^32: with --seed 4294967295 the second
        // reference draws with 0.
        r.seed = seed + static_cast<std::uint32_t>(i);
        r.allowReal = a.allowReal;
        generator.LookAlikes(r, emit);
      }
    } else {
      pseudowords::Request r;
      r.count = count;
      // -s is read only on this branch; look-alikes take their length from the reference word.
      r.syllables = static_cast<int>(IntegerOption("-s", a.syllables, 1, pseudowords::kMaxSyllables));
      r.seed = seed;
      r.unique = a.unique;
      r.allowReal = a.allowReal;
      if (!a.stress.empty())
        r.stress = [&] {
          try {
            return pseudowords::ParseStressChoice(a.stress);
          } catch (const kelvora::Error& e) {
            BadValue("--stress", e.what());
          }
        }();
      if (!a.syllableFile.empty()) r.syllableList = ListFile("--syllables-file", a.syllableFile, false);
      generator.Generate(r, emit);
    }
  } catch (const pseudowords::ShortfallError& e) {
    out.Flush();
    writeTable();
    WithHint(e, HintFor(e.shortfall()));
  }
  out.Flush();
  writeTable();
}

void PrintWords(const Args& a) {
  // 0 is a valid count.
  const auto count = static_cast<std::uint64_t>(IntegerOption("-n", a.count, 0, 100000000));
  // The table path is checked before any word is made, so a bad path fails with nothing printed.
  if (!a.table.empty()) RequireReplaceable("--table", a.table);
  Out out;
  if (a.any)
    AnyWords(a, count, out);
  else
    LegalWords(a, count, out);
  // Each branch flushes already; this covers whatever remains after either.
  out.Flush();
}

}  // namespace

Command AddWords(CLI::App& app) {
  auto a = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand(
      "words",
      Tr("Print pseudo-words: legal Russian by the dictionary's own rules, stressed as asked, real words left out"));
  // Required, so CLI11 refuses a run without -n before PrintWords runs.
  sub->add_option("-n,--count", a->count, Tr("How many words (with --like: for each reference)"))
      ->type_name("COUNT")
      ->required();
  sub->add_option("-s,--syllables", a->syllables, Tr("Syllables per word"))
      ->type_name("SYLLABLES")
      ->capture_default_str();
  sub->add_option("--seed", a->seed, Tr("Seed 0..4294967295: the same words on every run"))->type_name("N");
  sub->add_option("--stress", a->stress,
                  Tr("Stressed syllable: first, last, random (the default), balanced over the set, or its number"))
      ->type_name("WHERE");
  sub->add_option("--like", a->like, Tr("Look-alikes of this real word, its stress marked with + (repeatable)"))
      ->type_name("WORD");
  sub->add_option("--like-file", a->likeFile, Tr("Look-alikes of each word of this file, one a line"))
      ->type_name("FILE");
  sub->add_option("--table", a->table, Tr("Write a table of the words (CSV, or TSV for .tsv)"))->type_name("FILE");
  sub->add_flag("--unique", a->unique, Tr("No word twice"));
  sub->add_option("--syllables-file", a->syllableFile, Tr("Join syllables from this file, one a line"))
      ->type_name("FILE");
  sub->add_flag("--allow-real-words", a->allowReal,
                Tr("Keep words the Russian dictionary knows, and their sound-alikes"));
  sub->add_flag("--any", a->any, Tr("The random two-letter syllables of earlier versions, without rules or stress"));
  // Not stoppable: no interrupt handler is installed, so Ctrl-C ends the process as it would by
  // default.
  return {sub, [a] { PrintWords(*a); }, false};
}

}  // namespace cli
