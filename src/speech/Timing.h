// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the words and phones of one text lie: the engine's marks, and the
// text's length before and after it was shaped for its file.

#include <cstdint>
#include <vector>

#include "AudioSink.h"

namespace speech {

struct TextTiming {
  int engineRate = 0;  // 0: nothing was spoken
  double speed = 1.0;
  std::vector<engines::Mark> marks;
  std::int64_t engineSamples = 0;
  std::int64_t fileSamples = 0;  // what it became in the file, filled in by the file's writer
};

// Hands a text on to `inner` and keeps its timing.
class TimingRecorder final : public AudioSink {
 public:
  explicit TimingRecorder(AudioSink& inner) : inner_(inner) {}
  void Begin(int rate, double speed) override {
    timing_.engineRate = rate;
    timing_.speed = speed;
    inner_.Begin(rate, speed);
  }
  bool Write(std::span<const float> samples) override {
    timing_.engineSamples += static_cast<std::int64_t>(samples.size());
    return inner_.Write(samples);
  }
  void Timing(const engines::Mark& mark) override { timing_.marks.push_back(mark); }
  void Finish() override { inner_.Finish(); }
  TextTiming& Recorded() { return timing_; }

 private:
  AudioSink& inner_;
  TextTiming timing_;
};

}  // namespace speech
