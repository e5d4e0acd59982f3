// SPDX-License-Identifier: GPL-3.0-or-later
// A batch of 1,000 words (16 kHz 16-bit) through the batch core, against
// eSpeak NG's raw synthesis in one process; a batch against the shell loop
// a user would write instead, one espeak-ng process per line; each pair of
// runs alternated. Then the peak memory of a 10,000-line batch against a
// 10-line one.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "Lines.h"
#include "Registry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 9;
constexpr std::size_t kShellWords = 100;

// Renders `lines` into `dir` exactly as the batch button does after the file is read.
void Batch(const std::vector<std::string>& lines, const fs::path& dir) {
  fs::create_directories(dir);
  fs::current_path(dir);
  const std::atomic<bool> goOn{false};
  batch::RenderLines(lines, {engines::Registry::Get().StartupVoice().id, 0, 100}, {},
                     {.outDir = dir, .listFile = {}, .progress = {}}, goOn);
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
  bench::WriteLines(root / "words.txt", words);

  std::printf("before: %s\n", bench::Load().c_str());
  int run = 0;
  const auto batch = [&](const std::vector<std::string>& lines) {
    const fs::path runDir = root / ("core" + std::to_string(run++));
    const double s = bench::Seconds([&] { Batch(lines, runDir); });
    fs::current_path(root);
    fs::remove_all(runDir);
    return s;
  };
  batch(words);
  bench::RawSynthesisSeconds(words);
  const bench::Ratios raw = bench::Alternate(kPairs, [&] { return batch(words); },
                                             [&] { return bench::RawSynthesisSeconds(words); });

  // --no-shell skips the shell loop while working on the batch itself. The
  // loop runs over the first 100 words only, to keep the machine free: a
  // process per line costs the same for every line.
  const bool withShell = !(argc == 2 && std::string(argv[1]) == "--no-shell");
  bench::Ratios shell;
  if (withShell) {
    fs::create_directories(root / "shell");
    const std::string loop = "cd '" + (root / "shell").string() +
                             "' && head -n " + std::to_string(kShellWords) +
                             " ../words.txt | while IFS= read -r l; do espeak-ng -v ru -w \"$l.wav\" \"$l\"; done";
    // The loop's time scaled to all the words, against the whole batch.
    const double scale = static_cast<double>(words.size()) / kShellWords;
    shell = bench::Alternate(kPairs, [&] {
      return scale * bench::Seconds([&] {
        if (std::system(loop.c_str()) != 0) std::fprintf(stderr, "the espeak-ng loop failed\n");
      });
    }, [&] { return batch(words); });
  }

  std::printf("(d) batch of 1000 words, 16 kHz 16-bit, against raw eSpeak NG in one process: %s (goal <= 1.15)\n",
              raw.Text().c_str());
  if (withShell)
    std::printf("(e) one espeak-ng process per line (timed on %zu lines, scaled to 1000) against the batch: "
                "%s, i.e. the batch is that many times faster (goal >= 60)\n",
                kShellWords, shell.Text().c_str());

  const double small = PeakMegabytes(self, 10, root / "peak10");
  const double large = PeakMegabytes(self, 10000, root / "peak10000");
  std::printf("peak memory: 10 lines %.1f MB, 10000 lines %.1f MB, %.1f MB more (goal <= 20 MB)\n", small,
              large, large - small);
  std::printf("after: %s\n", bench::Load().c_str());
  fs::remove_all(root);
  return 0;
}
