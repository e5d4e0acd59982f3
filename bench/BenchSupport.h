#pragma once
// Timing helpers and word lists shared by the benchmarks.

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "WordGen.h"

namespace bench {

// Seconds of the fastest of `runs` runs: the one least disturbed by the machine.
inline double BestOf(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// `count` distinct short Russian pseudo-words, the same on every run.
inline std::vector<std::string> Words(std::size_t count) {
  std::mt19937 gen(1);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string w;
    for (int s = 0; s < 2; ++s) {
      w += wordgen::Consonants[gen() % wordgen::Consonants.size()];
      w += wordgen::Vowels[gen() % wordgen::Vowels.size()];
    }
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// eSpeak NG on its own, with a callback that only counts, for the baseline.
// It takes over the engine the speech layer started (eSpeak NG cannot be
// started twice in one process), so it runs last.
inline double RawSynthesisSeconds(const std::vector<std::string>& words, int runs) {
  static long samples = 0;
  espeak_SetSynthCallback([](short*, int n, espeak_EVENT*) {
    samples += n;
    return 0;
  });
  espeak_ng_SetVoiceByName("zle/ru+f3");
  espeak_ng_SetParameter(espeakRATE, 175, 0);
  return BestOf(runs, [&] {
    for (const std::string& w : words)
      espeak_ng_Synthesize(w.c_str(), w.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  });
}

}  // namespace bench
