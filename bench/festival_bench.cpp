// SPDX-License-Identifier: GPL-3.0-or-later
// Festival's Russian voice through the rendering layer (each text into its
// own WAV file, one after another through the queue) against Festival's own
// festival_text_to_wave in a process of its own (festival_raw), for 100
// sentences and for 1,000 pseudo-words, alternated; both warm. Also the
// voice's speed in times real time and the peak memory once it is loaded.
// Usage: festival_bench RAW_PROGRAM [PAIRS]

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Files.h"
#include "Generator.h"
#include "Registry.h"
#include "Wav.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVoice = "festival/msu_ru_nsh_clunits";

std::vector<std::string> Sentences(std::size_t count) {
  const std::vector<std::string> base = {
      "Осенью в нашем лесу становится тихо и светло.",
      "Листья на берёзах желтеют, а на осинах краснеют.",
      "Ветер медленно срывает их с веток.",
      "Птицы собираются в стаи и улетают на юг.",
      "Белки запасают орехи и грибы.",
      "Ёж готовит себе тёплую нору из сухих листьев и травы.",
      "По утрам на траве лежит иней, а лужи покрываются тонким льдом.",
      "Днём солнце ещё греет, но уже не так, как летом.",
      "Скоро выпадет первый снег, и лес заснёт до весны.",
      "Только дятел стучит по стволу, да синицы перелетают с ветки на ветку.",
  };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(base[i % base.size()]);
  return out;
}

std::vector<std::string> PseudoWords(std::size_t count) {
  const auto model = pseudowords::Model::Load(pseudowords::DefaultTablesPath());
  pseudowords::Request r;
  r.count = count;
  r.syllables = 3;
  r.seed = 1;
  r.unique = true;
  std::vector<std::string> out;
  for (const auto& w : pseudowords::Generator(model).Generate(r)) out.push_back(pseudowords::Plain(w));
  return out;
}

// Seconds of a warm pass through the layer, and seconds of audio made.
std::pair<double, double> Layer(const std::vector<std::string>& texts, const fs::path& dir) {
  const std::atomic<bool> goOn{false};
  double audio = 0, seconds = 0;
  for (int pass = 0; pass < 2; ++pass) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    seconds = bench::Seconds([&] {
      render::FileQueue queue({kVoice, 0, 100}, {}, goOn);
      for (std::size_t i = 0; i < texts.size(); ++i) queue.Add(i, texts[i], (dir / (std::to_string(i) + ".wav")).string());
      queue.Wait();
    });
    audio = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) audio += testsupport::ReadWav((dir / (std::to_string(i) + ".wav")).string()).Seconds();
  }
  return {seconds, audio};
}

std::pair<double, double> Raw(const std::string& program, const fs::path& lines) {
  FILE* p = popen((program + " '" + lines.string() + "'").c_str(), "r");
  double seconds = 0, audio = 0;
  if (!p || std::fscanf(p, "%lf %lf", &seconds, &audio) != 2) std::fprintf(stderr, "festival_raw failed\n");
  if (p) pclose(p);
  return {seconds, audio};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (!engines::Registry::Get().Find(kVoice)) {
    std::printf("Festival's Russian voice is not installed\n");
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / "kelvora-festival-bench";
  fs::create_directories(root);
  std::printf("before: %s\n", bench::Load().c_str());
  const double load = bench::Seconds([] { engines::Registry::Get().EngineOf(kVoice).Prepare(kVoice); });
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("voice loaded in %.2f s; peak memory %.0f MB\n", load, static_cast<double>(usage.ru_maxrss) / 1024.0);
  for (const auto& [name, texts] : {std::pair{"100 sentences", Sentences(100)}, std::pair{"1000 pseudo-words", PseudoWords(1000)}}) {
    const fs::path list = root / "lines.txt";
    {
      std::ofstream out(list);
      for (const auto& t : texts) out << t << '\n';
    }
    double audio = 0, layerSeconds = 0;
    const bench::Ratios r = bench::Alternate(pairs, [&] {
      const auto [s, a] = Layer(texts, root / "out");
      audio = a;
      layerSeconds = s;
      return s;
    }, [&] { return Raw(argv[1], list).first; });
    std::printf("%s: layer against festival_text_to_wave %s (goal <= 1.15); %.0f x real time through the layer\n",
                name, r.Text().c_str(), audio / layerSeconds);
  }
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory after speaking: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("after: %s\n", bench::Load().c_str());
  fs::remove_all(root);
  return 0;
}
