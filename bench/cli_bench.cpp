// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli against raw eSpeak NG: a batch of 10,000 pseudo-words with the
// default jobs and with --jobs 1, each alternated with eSpeak NG synthesising
// the same words in one process; `words -n 100000 -s 3` with the dictionary
// check; and the peak memory of a 100,000-line batch against a 10-line one.
//
// Options: --pairs N (7), --words N (10000), --memory-lines N (100000, 0 skips).

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

struct Result {
  double seconds = 0;
  double peakMb = 0;  // of the process and the workers it waited for
};

// Runs the command line tool with output to /dev/null.
Result RunCli(const std::vector<std::string>& args, const std::string& stdoutFile = "/dev/null") {
  std::vector<std::string> store{KELVORA_CLI};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // or the child would print it again
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(stdoutFile.c_str(), "w", stdout)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Result r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kelvora-cli %s failed (status %d)\n", args.empty() ? "" : args[0].c_str(), status);
    std::exit(1);
  }
  return r;
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// eSpeak NG on its own: the voice and speed kelvora-cli uses by default,
// samples counted and dropped.
double RawSeconds(const std::vector<std::string>& words) {
  static long samples = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& w : words)
    espeak_ng_Synthesize(w.c_str(), w.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  (void)samples;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void StartRawEngine() {
  espeak_ng_InitializePath(nullptr);
  if (espeak_ng_Initialize(nullptr) != ENS_OK ||
      espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 20, nullptr) != ENS_OK) {
    std::fprintf(stderr, "eSpeak NG did not start\n");
    std::exit(1);
  }
  espeak_SetSynthCallback([](short*, int, espeak_EVENT*) { return 0; });
  espeak_ng_SetVoiceByName("zle/ru+f3");
  espeak_ng_SetParameter(espeakRATE, 175, 0);  // the engine's natural speed, as the program runs it
}

void Report(const char* what, std::vector<double> v, const char* goal) {
  std::sort(v.begin(), v.end());
  std::printf("%s: median %.3f, range %.3f..%.3f over %zu (goal %s)\n", what, v[v.size() / 2], v.front(), v.back(),
              v.size(), goal);
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  std::size_t wordCount = 10000, memoryLines = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--words") wordCount = std::stoul(argv[i + 1]);
    else if (a == "--memory-lines") memoryLines = std::stoul(argv[i + 1]);
  }
  char tmpl[] = "/tmp/kelvora-cli-bench-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  const std::string list = (root / "words.txt").string();
  // Plain words, the same text for the program and for raw eSpeak NG.
  RunCli({"words", "-n", std::to_string(wordCount), "-s", "3", "--seed", "11", "--unique", "--any"}, list);
  const auto words = ReadLines(list);
  StartRawEngine();

  // Each pair renders into a fresh folder, so no run overwrites another's files.
  std::vector<double> byDefault, byOne;
  for (int p = 0; p < pairs; ++p) {
    for (const char* jobs : {"", "1"}) {
      const fs::path out = root / ("out" + std::string(jobs) + std::to_string(p));
      fs::create_directory(out);
      std::vector<std::string> args{"batch", list, "--out-dir", out.string(), "-q"};
      if (*jobs) args.insert(args.end(), {"--jobs", jobs});
      const double cli = RunCli(args).seconds;
      const double raw = RawSeconds(words);
      (*jobs ? byOne : byDefault).push_back(cli / raw);
      fs::remove_all(out);
    }
  }
  std::printf("batch of %zu words, 16k16, default jobs (%ld cores) vs raw eSpeak NG:\n", words.size(),
              sysconf(_SC_NPROCESSORS_ONLN));
  Report("  ratio, default jobs", byDefault, "<= 0.70");
  Report("  ratio, --jobs 1", byOne, "<= 1.15");

  // What --textgrid adds to a batch of 1,000 words, alternated with the same batch without it.
  {
    const std::string thousand = (root / "thousand.txt").string();
    {
      std::ofstream t(thousand);
      for (std::size_t i = 0; i < std::min<std::size_t>(1000, words.size()); ++i) t << words[i] << '\n';
    }
    std::vector<double> withGrids;
    for (int p = 0; p < pairs; ++p) {
      double seconds[2] = {};
      for (const bool grids : {true, false}) {
        const fs::path out = root / (grids ? "grids" : "plain");
        fs::create_directory(out);
        std::vector<std::string> args{"batch", thousand, "--out-dir", out.string(), "-q", "--jobs", "1"};
        if (grids) args.push_back("--textgrid");
        seconds[grids ? 0 : 1] = RunCli(args).seconds;
        fs::remove_all(out);
      }
      withGrids.push_back(seconds[0] / seconds[1]);
    }
    Report("batch of 1000 words with --textgrid against without, --jobs 1", withGrids, "<= 1.10");
  }

  std::vector<double> wordSeconds;
  for (int r = 0; r < pairs; ++r)
    wordSeconds.push_back(RunCli({"words", "-n", "100000", "-s", "3"}).seconds);
  Report("words -n 100000 -s 3 with the dictionary check, seconds", wordSeconds, "<= 1 s");

  if (memoryLines > 0) {
    // Distinct short words, so every line is a short file of its own (digits
    // would be read out as long numbers).
    const fs::path big = root / "big.txt", small = root / "small.txt";
    RunCli({"words", "-n", std::to_string(memoryLines), "-s", "3", "--seed", "12", "--unique", "--allow-real-words"},
           big.string());
    {
      std::ofstream s(small);
      for (std::size_t i = 0; i < 10; ++i) s << words[i] << '\n';
    }
    fs::create_directory(root / "big");
    fs::create_directory(root / "small");
    const Result s = RunCli({"batch", small.string(), "--out-dir", (root / "small").string(), "-q", "--format", "8k8"});
    const Result b = RunCli({"batch", big.string(), "--out-dir", (root / "big").string(), "-q", "--format", "8k8"});
    std::printf("peak memory: 10 lines %.1f MB, %zu lines %.1f MB (%.1f s), %.1f MB more (goal <= 30 MB)\n", s.peakMb,
                memoryLines, b.peakMb, b.seconds, b.peakMb - s.peakMb);
  }
  fs::remove_all(root);
  return 0;
}
