// SPDX-License-Identifier: GPL-3.0-or-later
// Festival's Russian voice through the rendering layer (each text into its
// own WAV file, one after another through the queue) against Festival's own
// festival_text_to_wave in a process of its own (festival_raw), for 100
// sentences and for 1,000 pseudo-words, both warm. The texts go in chunks,
// alternated chunk by chunk, so that a pair is a second or two apart: this
// machine's speed drifts by a quarter within minutes, which whole passes
// half a minute apart would measure instead of the layer. Also the voice's
// speed in times real time and the peak memory once it is loaded.
// Usage: festival_bench RAW_PROGRAM [PAIRS]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Seconds to write texts[from, to) through the layer, and seconds of audio made.
std::pair<double, double> Layer(const std::vector<std::string>& texts, std::size_t from, std::size_t to,
                                const fs::path& dir) {
  const std::atomic<bool> goOn{false};
  fs::remove_all(dir);
  fs::create_directories(dir);
  const double seconds = bench::Seconds([&] {
    render::FileQueue queue({kVoice, 0, 100}, {}, goOn);
    for (std::size_t i = from; i < to; ++i) queue.Add(i, texts[i], (dir / (std::to_string(i) + ".wav")).string());
    queue.Wait();
  });
  double audio = 0;
  for (std::size_t i = from; i < to; ++i)
    audio += testsupport::ReadWav((dir / (std::to_string(i) + ".wav")).string()).Seconds();
  return {seconds, audio};
}

// festival_raw, ready to speak chunk k of its lines when told.
class Raw {
 public:
  Raw(const std::string& program, const fs::path& lines, std::size_t chunk)
      : program_({program, lines.string(), std::to_string(chunk)}) {
    char ready[16] = {};
    if (!program_.Read("%15s", ready)) {
      std::fprintf(stderr, "festival_raw did not start\n");
      std::exit(1);
    }
  }

  double Seconds(std::size_t k) {
    double seconds = 0, audio = 0;
    if (!program_.Ask(std::to_string(k)) || !program_.Read("%lf %lf", &seconds, &audio)) {
      std::fprintf(stderr, "festival_raw failed\n");
      std::exit(1);
    }
    return seconds;
  }

 private:
  bench::Baseline program_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 20;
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
  struct Kind {
    const char* name;
    std::vector<std::string> texts;
    std::size_t chunk;
  };
  for (const Kind& kind : {Kind{"100 sentences", Sentences(100), 10}, Kind{"1000 pseudo-words", PseudoWords(1000), 100}}) {
    const auto& texts = kind.texts;
    const fs::path list = root / "lines.txt";
    bench::WriteLines(list, texts);
    const std::size_t chunks = texts.size() / kind.chunk;
    Raw raw(argv[1], list, kind.chunk);
    Layer(texts, 0, texts.size(), root / "out");  // warm
    double audio = 0, layerSeconds = 0, rawSeconds = 0;
    int k = 0;
    const bench::Ratios r = bench::Alternate(pairs, [&] {
      const std::size_t c = static_cast<std::size_t>(k) % chunks;
      const auto [s, a] = Layer(texts, c * kind.chunk, (c + 1) * kind.chunk, root / "out");
      audio += a;
      layerSeconds += s;
      return s;
    }, [&] {
      const double s = raw.Seconds(static_cast<std::size_t>(k++) % chunks);
      rawSeconds += s;
      return s;
    });
    std::printf("%s, in chunks of %zu: layer against festival_text_to_wave %s (goal <= 1.15), all pairs together "
                "%.2f; %.0f x real time through the layer\n",
                kind.name, kind.chunk, r.Text().c_str(), layerSeconds / rawSeconds, audio / layerSeconds);
  }
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory after speaking: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("after: %s\n", bench::Load().c_str());
  fs::remove_all(root);
  return 0;
}
