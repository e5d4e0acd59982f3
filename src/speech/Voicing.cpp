// SPDX-License-Identifier: GPL-3.0-or-later
#include "Voicing.h"

#include <vector>

namespace speech {
namespace {

// Feed applies the gain to the engine's samples and passes back the sink's return value from
// Write. At a gain of exactly 1 the samples pass through without a copy. Otherwise they are copied
// into scaled_, reused from call to call; at gain 0.5 a sample of 0.8 becomes 0.4.
class Feed final : public engines::Output {
 public:
  Feed(AudioSink& sink, float gain) : sink_(sink), gain_(gain) {}
  bool Pcm(std::span<const float> samples) override {
    if (gain_ == 1.0f) return sink_.Write(samples);
    scaled_.assign(samples.begin(), samples.end());
    for (float& s : scaled_) s *= gain_;
    return sink_.Write(scaled_);
  }
  void Timing(const engines::Mark& mark) override { sink_.Timing(mark); }

 private:
  AudioSink& sink_;
  float gain_;
  std::vector<float> scaled_;
};

}  // namespace

// An empty text returns true before Begin. The sink is begun at the engine's rate. stop is checked
// only after Synthesize returns, and when it is set, Finish is skipped.
bool Speak(const Voicing& voicing, const engines::Text& text, AudioSink& sink, const std::atomic<bool>& stop) {
  if (text.utf8.empty()) return true;
  sink.Begin(voicing.engine->SampleRate(), voicing.speed);
  Feed feed(sink, voicing.gain);
  voicing.engine->Synthesize(voicing.voiceId, text, feed, stop);
  if (stop) return false;
  sink.Finish();
  return true;
}

}  // namespace speech
