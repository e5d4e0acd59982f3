// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline for window_bench: eSpeak NG as it is installed, in a program
// of its own that links nothing of Kelvora's (whose rand() spares the engine
// glibc's lock), started as the engine is in Kelvora (same options, voice
// and rate). Each pass runs in a child forked for it, as the window's files
// are written in a fresh process: for each core number read from standard
// input (-1: any core) it synthesizes every word of the file there with a
// callback that only counts, and prints the seconds that took; -1 when the
// pass failed.
// Usage: espeak_raw WORDS_FILE VOICE

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Pass(const std::vector<std::string>& words) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& w : words)
    espeak_ng_Synthesize(w.c_str(), w.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::vector<std::string> words;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) words.push_back(line);
  if (words.empty()) return 2;
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr,
                        espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_PHONEME_IPA | espeakINITIALIZE_DONT_EXIT) <= 0)
    return 1;
  static long samples = 0;
  espeak_SetSynthCallback([](short*, int n, espeak_EVENT*) {
    samples += n;
    return 0;
  });
  if (espeak_ng_SetVoiceByName(argv[2]) != ENS_OK || espeak_ng_SetParameter(espeakRATE, 175, 0) != ENS_OK) return 1;
  for (int cpu; std::scanf("%d", &cpu) == 1;) {
    int answer[2];
    double seconds = -1;
    if (pipe(answer) == 0) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (cpu >= 0 && sched_setaffinity(0, sizeof set, &set) != 0) _exit(1);
        const double s = Pass(words);
        _exit(write(answer[1], &s, sizeof s) == sizeof s ? 0 : 1);
      }
      close(answer[1]);
      if (child > 0 && read(answer[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
      close(answer[0]);
      int status = 0;
      if (child > 0 && (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) seconds = -1;
    }
    std::printf("%.6f\n", seconds);
    std::fflush(stdout);
  }
  return 0;
}
