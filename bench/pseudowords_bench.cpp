// SPDX-License-Identifier: GPL-3.0-or-later
// The pseudo-word core against what the command line does today, each
// measured run alternated with its reference (A B A B ...):
//   load       the tables, against opening the Hunspell dictionary;
//   100000     100,000 words of 3 syllables with the tables loaded, legality,
//              spelling and sound checks, against today's draw with its
//              Hunspell filter (dictionary opened too);
//   10000      10,000 words of 5 syllables, random stress, with the
//              sound-alike check, against the same without any real-word check;
//   table      load, 1,000 words of 5 (and of 3) syllables and their table with
//              OLD20 on 2 threads, against the same on 1 thread.
// Options: --pairs N (7).

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Generator.h"
#include "Lexicon.h"
#include "StimulusTable.h"
#include "WordGen.h"

namespace {

struct Series {
  std::vector<double> measured;
  void Print(const char* what, const bench::Ratios& r, const char* goal) const {
    std::vector<double> v = measured;
    std::sort(v.begin(), v.end());
    std::printf("%s: median %.3f s, range %.3f..%.3f s (goal %s); against its reference %s\n", what, bench::Median(v),
                v.front(), v.back(), goal, r.Text().c_str());
  }
};

std::string Path() { return pseudowords::DefaultTablesPath(); }

// Words as the command line would print them, into memory.
std::size_t Emit(const pseudowords::Request& r, const pseudowords::Model& m) {
  std::string out;
  pseudowords::Generator(m).Generate(r, [&](const pseudowords::Word& w) {
    out += pseudowords::Marked(w);
    out += '\n';
  });
  return out.size();
}

double Table(std::uint64_t count, int syllables, int threads) {
  return bench::Seconds([&] {
    const pseudowords::Model m = pseudowords::Model::Load(Path());
    pseudowords::Request r;
    r.count = count;
    r.syllables = syllables;
    r.seed = 31;
    r.unique = true;
    const std::vector<pseudowords::Word> words = pseudowords::Generator(m).Generate(r);
    std::ostringstream out;
    pseudowords::WriteTable(out, pseudowords::Describe(m, words, threads), pseudowords::TableFormat::Csv);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
  std::printf("%s, %d pairs\n", bench::Load().c_str(), pairs);

  Series load;
  const bench::Ratios loadRatio = bench::Alternate(
      pairs,
      [&] {
        load.measured.push_back(bench::Seconds([] { (void)pseudowords::Model::Load(Path()); }));
        return load.measured.back();
      },
      [] { return bench::Seconds([] { const lexicon::Lexicon lex({lexicon::kSystemDictionaries}); }); });
  load.Print("tables load", loadRatio, "<= 0.3 s; reference: opening hunspell-ru");

  Series many;
  const bench::Ratios manyRatio = bench::Alternate(
      pairs,
      [&] {
        many.measured.push_back(bench::Seconds([] {
          const pseudowords::Model m = pseudowords::Model::Load(Path());
          pseudowords::Request r;
          r.count = 100000;
          r.syllables = 3;
          r.seed = 17;
          Emit(r, m);
        }));
        return many.measured.back();
      },
      [] {
        return bench::Seconds([] {
          const lexicon::Lexicon lex({lexicon::kSystemDictionaries});
          wordgen::WordRequest r;
          r.count = 100000;
          r.syllables = 3;
          r.seed = 17;
          std::string out;
          wordgen::MakeWords(
              r, [&](const std::string& w) { return lex.IsWord(w); }, [&](const std::string& w) { out += w + '\n'; });
        });
      });
  many.Print("n=100000 s=3, legal, no real words by spelling or sound, load included", manyRatio,
             "<= 1 s; reference: today's draw with Hunspell");

  Series sound;
  const pseudowords::Model model = pseudowords::Model::Load(Path());
  const auto tenThousand = [&](bool allowReal) {
    return bench::Seconds([&] {
      pseudowords::Request r;
      r.count = 10000;
      r.syllables = 5;
      r.seed = 23;
      r.stress = pseudowords::ParseStressChoice("random");
      r.allowReal = allowReal;
      Emit(r, model);
    });
  };
  const bench::Ratios soundRatio = bench::Alternate(
      pairs,
      [&] {
        sound.measured.push_back(tenThousand(false) + bench::Seconds([] { (void)pseudowords::Model::Load(Path()); }));
        return sound.measured.back();
      },
      [&] { return tenThousand(true); });
  sound.Print("n=10000 s=5 random stress with the sound-alike check, load included", soundRatio,
              "<= 2 s; reference: no real-word check, no load");

  for (const int syllables : {5, 3}) {
    Series table;
    const bench::Ratios tableRatio = bench::Alternate(
        pairs,
        [&] {
          table.measured.push_back(Table(1000, syllables, 2));
          return table.measured.back();
        },
        [&] { return Table(1000, syllables, 1); });
    const std::string what = "table of 1000 words of " + std::to_string(syllables) +
                             " syllables with OLD20, 2 threads, load included";
    table.Print(what.c_str(), tableRatio, "<= 5 s; reference: 1 thread");
  }
  return 0;
}
