// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline for festival_bench: Festival's own festival_text_to_wave on
// each line of a file, in a process of its own (Festival is one interpreter
// per process, on the thread that started it). Loads the voice, speaks the
// lines once to warm every cache, then prints the seconds of a second pass
// and the seconds of audio it made.
// Usage: festival_raw LINES_FILE

#include <festival.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::string> lines;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  festival_initialize(1, 2'000'000);
  festival_eval_command("(voice_msu_ru_nsh_clunits)");
  double audio = 0, seconds = 0;
  for (int pass = 0; pass < 2; ++pass) {
    audio = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& line : lines) {
      EST_Wave wave;
      festival_text_to_wave(line.c_str(), wave);
      audio += static_cast<double>(wave.num_samples()) / wave.sample_rate();
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::printf("%.6f %.6f\n", seconds, audio);
  return 0;
}
