// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli words: seeded pseudo-words, real Russian words left out.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

#include "Commands.h"
#include "Error.h"
#include "Lexicon.h"
#include "Options.h"
#include "TextFile.h"
#include "WordGen.h"

namespace cli {
namespace {

struct Args {
  std::string count, syllables = "5", seed, syllableFile;
  bool unique = false, allowReal = false;
};

std::vector<std::string> DictionaryFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("DICPATH"); env && *env) {
    const std::string list = env;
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
  throw kelvora::Error(e.fault(), std::string(e.what()) + " (" + hint + ")");
}

void PrintWords(const Args& a) {
  wordgen::WordRequest request;
  request.count = static_cast<std::uint64_t>(IntegerOption("-n", a.count, 0, 100000000));
  request.syllables = static_cast<int>(IntegerOption("-s", a.syllables, 1, wordgen::kMaxSyllables));
  request.seed = a.seed.empty() ? std::random_device{}()
                                : static_cast<std::uint32_t>(IntegerOption("--seed", a.seed, 0, 4294967295LL));
  request.unique = a.unique;
  if (!a.syllableFile.empty()) {
    text::LoadFromFile(request.syllableList, a.syllableFile);
    std::erase_if(request.syllableList, [](const std::string& s) { return s.empty(); });
    if (request.syllableList.empty())
      BadValue("--syllables-file", "в файле " + kelvora::Quote(a.syllableFile) + " нет ни одного слога");
  }
  std::optional<lexicon::Lexicon> lex;
  try {
    if (!a.allowReal) lex.emplace(DictionaryFolders());
  } catch (const kelvora::Error& e) {
    WithHint(e, "или оставьте настоящие слова ключом --allow-real-words");
  }

  std::string out;
  const auto flush = [&out] {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
      throw kelvora::WorldError("Не удалось записать слова в стандартный вывод");
    out.clear();
  };
  try {
    wordgen::MakeWords(
        request, [&lex](const std::string& w) { return lex && lex->IsWord(w); },
        [&](const std::string& w) {
          out += w;
          out += '\n';
          if (out.size() >= 65536) flush();
        });
  } catch (const kelvora::Error& e) {
    if (e.fault() != kelvora::Fault::Input) throw;
    flush();
    WithHint(e, "уменьшите -n или увеличьте -s");
  }
  flush();
  if (std::fflush(stdout) != 0) throw kelvora::WorldError("Не удалось записать слова в стандартный вывод");
}

}  // namespace

Command AddWords(CLI::App& app) {
  auto a = std::make_shared<Args>();
  CLI::App* sub =
      app.add_subcommand("words", "Print pseudo-words made of Russian two-letter syllables, real Russian words left out");
  sub->add_option("-n,--count", a->count, "How many words")->type_name("COUNT")->required();
  sub->add_option("-s,--syllables", a->syllables, "Syllables per word")->type_name("SYLLABLES")->capture_default_str();
  sub->add_option("--seed", a->seed, "Seed 0..4294967295: the same words on every run")->type_name("N");
  sub->add_flag("--unique", a->unique, "No word twice");
  sub->add_option("--syllables-file", a->syllableFile, "Draw syllables from this file, one a line")->type_name("FILE");
  sub->add_flag("--allow-real-words", a->allowReal, "Keep words the Russian dictionary knows");
  return {sub, [a] { PrintWords(*a); }, false};
}

}  // namespace cli
