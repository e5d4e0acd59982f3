// A batch of 1,000 words (16 kHz 16-bit) through the batch core, against
// (a) the shell loop a user would write instead, one espeak-ng process per
// line, and (b) eSpeak NG's raw synthesis in one process; then the peak
// memory of a 10,000-line batch against a 10-line one.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "Formats.h"
#include "Render.h"
#include "SpeechLib_TLB.h"

namespace fs = std::filesystem;

namespace {

// Renders `lines` into `dir` exactly as the batch button does after the file is read.
void Batch(const std::vector<std::string>& lines, const fs::path& dir) {
  fs::create_directories(dir);
  fs::current_path(dir);
  SpeechLib::TSpVoice voice;
  voice.Voice(voice.GetVoices().Item(1));
  SpeechLib::TSpFileStream out;
  render::ApplyFormat(out, 0);
  render::RenderBatch(lines, out, voice, {.outDir = dir, .listFile = {}, .progress = {}});
}

// Peak resident memory, in MB, of a fresh process rendering `count` lines.
double PeakMegabytes(const std::string& self, std::size_t count, const fs::path& dir) {
  const std::string cmd = self + " --peak " + std::to_string(count) + " '" + dir.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  double kb = 0;
  if (p && std::fscanf(p, "%lf", &kb) != 1) kb = 0;
  if (p) pclose(p);
  return kb / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak") {
    Batch(bench::Words(std::stoul(argv[2])), argv[3]);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
  }

  const std::string self = fs::read_symlink("/proc/self/exe");
  const auto words = bench::Words(1000);
  const fs::path root = fs::temp_directory_path() / "kelvora-batch-bench";
  fs::remove_all(root);
  fs::create_directories(root);
  {
    std::ofstream list(root / "words.txt");
    for (const auto& w : words) list << w << '\n';
  }

  int run = 0;
  const double core = bench::BestOf(5, [&] { Batch(words, root / ("core" + std::to_string(run++))); });

  fs::create_directories(root / "shell");
  const std::string loop = "cd '" + (root / "shell").string() +
                           "' && while IFS= read -r l; do espeak-ng -v ru -w \"$l.wav\" \"$l\"; done < ../words.txt";
  // --no-shell skips the half-minute shell loop while working on the batch itself.
  const bool withShell = !(argc == 2 && std::string(argv[1]) == "--no-shell");
  const double shell = !withShell ? 0.0 : bench::BestOf(1, [&] {
    if (std::system(loop.c_str()) != 0) std::fprintf(stderr, "the espeak-ng loop failed\n");
  });

  const double raw = bench::RawSynthesisSeconds(words, 3);
  std::printf("batch of 1000 words, 16 kHz 16-bit: %.3f s\n", core);
  if (withShell)
    std::printf("(a) one espeak-ng process per line: %.3f s, batch is %.1fx faster (goal >= 15x)\n", shell,
                shell / core);
  std::printf("(b) raw eSpeak NG in one process: %.3f s, ratio %.2f (goal <= 1.5)\n", raw, core / raw);

  const double small = PeakMegabytes(self, 10, root / "peak10");
  const double large = PeakMegabytes(self, 10000, root / "peak10000");
  std::printf("peak memory: 10 lines %.1f MB, 10000 lines %.1f MB, %.1f MB more (goal <= 20 MB)\n", small,
              large, large - small);
  fs::remove_all(root);
  return 0;
}
