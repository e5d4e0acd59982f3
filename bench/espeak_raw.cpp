// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline for window_bench: eSpeak NG as it is installed, in a program
// of its own that links nothing of Kelvora's (whose rand() spares the engine
// glibc's lock), started as the engine is in Kelvora (same options, voice
// and rate). Each pass runs in a child forked for it, as the window's files
// are written in a fresh process: for each core number read from standard
// input (-1: any core) it synthesizes every word of the file there with a
// callback that only counts, and prints the seconds that took; -1 when the
// pass failed.
// Built a second time as espeak_raw_own_rand, with the program's own rand(),
// to measure what sparing the engine glibc's lock saves.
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

// As in Kelvora: no audio device (libpcaudio would connect to the audio
// server at start-up, and a frozen one would hang the benchmark).
extern "C" struct audio_object* create_audio_device_object(const char*, const char*, const char*) { return nullptr; }

#ifdef KELVORA_OWN_RAND
#include "GlibcRandom.h"
namespace {
constinit thread_local engines::GlibcRandom randomState;
}  // namespace
extern "C" int rand() noexcept { return randomState.Next(); }
#endif

namespace {

long samples = 0;

// Seconds for every word, or -1 when the engine failed or made nothing.
double Pass(const std::vector<std::string>& words) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& w : words)
    if (espeak_ng_Synthesize(w.c_str(), w.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr) !=
        ENS_OK)
      return -1;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return samples > 0 ? s : -1;
}

int Fail(const char* why) {
  std::fprintf(stderr, "espeak_raw: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: espeak_raw WORDS_FILE VOICE");
  std::vector<std::string> words;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) words.push_back(line);
  if (words.empty()) return Fail("no words");
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr,
                        espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_PHONEME_IPA | espeakINITIALIZE_DONT_EXIT) <= 0)
    return Fail("eSpeak NG did not start");
  espeak_SetSynthCallback([](short*, int n, espeak_EVENT*) {
    samples += n;
    return 0;
  });
  if (espeak_ng_SetVoiceByName(argv[2]) != ENS_OK || espeak_ng_SetParameter(espeakRATE, 175, 0) != ENS_OK)
    return Fail("eSpeak NG did not take the voice or the rate");
  for (int cpu; std::scanf("%d", &cpu) == 1;) {
    int answer[2];
    double seconds = -1;
    if (pipe(answer) == 0) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        if (cpu >= 0) {
          cpu_set_t set;
          CPU_ZERO(&set);
          CPU_SET(cpu, &set);
          if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(1);
        }
        const double s = Pass(words);
        _exit(s >= 0 && write(answer[1], &s, sizeof s) == sizeof s ? 0 : 1);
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
