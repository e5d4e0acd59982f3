// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline for festival_bench: Festival's own festival_text_to_wave on
// the lines of a file, in a process of its own (Festival is one interpreter
// per process, on the thread that started it). Loads the voice and speaks
// every line once to warm every cache, then prints "ready". After that, for
// each number k read from standard input it speaks lines k*CHUNK up to
// (k+1)*CHUNK and prints the seconds it took and the seconds of audio made,
// so the caller can alternate with its own runs a second apart.
// Usage: festival_raw LINES_FILE CHUNK

#include <festival.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::vector<std::string> lines;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::size_t chunk = std::strtoul(argv[2], nullptr, 10);
  if (chunk == 0) return 2;
  festival_initialize(1, 2'000'000);
  festival_eval_command("(voice_msu_ru_nsh_clunits)");
  const auto speak = [&](std::size_t from, std::size_t to, double& audio) {
    for (std::size_t i = from; i < to && i < lines.size(); ++i) {
      EST_Wave wave;
      festival_text_to_wave(lines[i].c_str(), wave);
      audio += static_cast<double>(wave.num_samples()) / wave.sample_rate();
    }
  };
  double audio = 0;
  speak(0, lines.size(), audio);
  std::printf("ready\n");
  std::fflush(stdout);
  for (std::size_t k; std::scanf("%zu", &k) == 1;) {
    audio = 0;
    const auto t0 = std::chrono::steady_clock::now();
    speak(k * chunk, (k + 1) * chunk, audio);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %.6f\n", seconds, audio);
    std::fflush(stdout);
  }
  return 0;
}
