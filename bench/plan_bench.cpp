// SPDX-License-Identifier: GPL-3.0-or-later
// Planning a batch of 1,000,000 lines: the list read and every line checked
// as a file name in the list's own folder (which holds 10,000 earlier WAVs),
// alternated with the least any planner does, the lines read with
// std::getline. Then `kelvora-cli batch` of the same list with a --manifest
// that names the first line's WAV, which it refuses once the whole list is
// planned, before anything is spoken: the wait before the first file,
// process start included.
//
// Options: --pairs N (9), --lines N (1000000), --files N (10000).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Plan.h"
#include "TextFile.h"
#include "WordGen.h"

namespace fs = std::filesystem;

namespace {

// `count` pseudo-words of three syllables, the same on every run; a few repeat.
std::string ListOf(std::size_t count) {
  std::mt19937 gen(7);
  std::string list;
  list.reserve(count * 14);
  for (std::size_t i = 0; i < count; ++i) {
    for (int s = 0; s < 3; ++s) {
      list += wordgen::Consonants[gen() % wordgen::Consonants.size()];
      list += wordgen::Vowels[gen() % wordgen::Vowels.size()];
    }
    list += '\n';
  }
  return list;
}

double PlanSeconds(const std::string& listPath, const std::string& folder, std::size_t& planned) {
  return bench::Seconds([&] {
    text::TStringList lines;
    text::LoadFromFile(lines, listPath);
    planned = batch::PlanBatch(std::move(lines), listPath, folder).items.size();
  });
}

double GetlineSeconds(const std::string& listPath, std::size_t& read) {
  return bench::Seconds([&] {
    std::ifstream in(listPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    read = lines.size();
  });
}

// Seconds until `kelvora-cli batch list --manifest clash` exits; it must refuse (status 2).
double CliSeconds(const std::string& listPath, const std::string& clash) {
  return bench::Seconds([&] {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
      execl(KELVORA_CLI, KELVORA_CLI, "batch", listPath.c_str(), "--manifest", clash.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 2) {
      std::fprintf(stderr, "kelvora-cli batch did not refuse the manifest (status %d)\n", status);
      std::exit(1);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 9;
  std::size_t count = 1000000, files = 10000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--pairs")) pairs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--lines")) count = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--files")) files = std::strtoull(argv[i + 1], nullptr, 10);
  }
  char pattern[] = "/tmp/kelvora-plan-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  const std::string list = folder + "/list.txt";
  const std::string text = ListOf(count);
  std::ofstream(list, std::ios::binary) << text;
  const std::string clash = folder + "/" + text.substr(0, text.find('\n')) + ".wav";
  for (std::size_t i = 0; i < files; ++i) std::ofstream(folder + "/old" + std::to_string(i) + ".wav");
  std::printf("planning %zu lines (%.1f MB) in a folder of %zu files\n", count,
              static_cast<double>(text.size()) / 1e6, files);

  std::vector<double> planned, cli;
  std::size_t kept = 0, read = 0;
  const bench::Ratios ratios = bench::Alternate(
      pairs,
      [&] {
        planned.push_back(PlanSeconds(list, folder, kept));
        return planned.back();
      },
      [&] { return GetlineSeconds(list, read); });
  for (int i = 0; i < pairs; ++i) cli.push_back(CliSeconds(list, clash));
  const auto range = [](const std::vector<double>& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2f s (%.2f-%.2f)", bench::Median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return std::string(buf);
  };
  std::printf("read and plan: %s, %zu files planned of %zu lines; against std::getline alone: %s\n",
              range(planned).c_str(), kept, read, ratios.Text().c_str());
  std::printf("kelvora-cli batch, to its refusal of a manifest over the first file: %s\n", range(cli).c_str());
  std::printf("goal: planning at most 2 s; %s\n", bench::Load().c_str());
  fs::remove_all(folder);
  return 0;
}
