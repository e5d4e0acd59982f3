// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech kept in memory at a file's rate, shaped exactly as a WAV file
// shapes it, so it can be measured and changed before it is stored.

#include <vector>

#include "AudioSink.h"
#include "Shaper.h"

namespace speech {

class MemorySink final : public AudioSink {
 public:
  // `shaper` must outlive the sink.
  explicit MemorySink(Shaper& shaper) : shaper_(shaper) {}

  void Begin(int rate, double speed) override;
  bool Write(std::span<const float> samples) override;
  void Finish() override;

  int Rate() const { return shaper_.OutputRate(); }
  std::vector<float>& Samples() { return samples_; }

 private:
  void Keep(const float* s, std::size_t n) { samples_.insert(samples_.end(), s, s + n); }
  Shaper& shaper_;
  std::vector<float> samples_;
};

}  // namespace speech
