// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech kept in memory at a file's rate, resampled exactly as a file stream
// resamples it, so it can be measured and changed before it is stored.

#include <memory>
#include <vector>

#include "AudioSink.h"

namespace SpeechLib {

class Resampler;

class MemorySink final : public AudioSink {
 public:
  // Throws ESpeechError when the resampler cannot be made.
  MemorySink(int inputRate, int outputRate);
  ~MemorySink() override;
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;

  bool Write(std::span<const float> samples) override;
  void Finish() override;

  int Rate() const { return outputRate_; }
  std::vector<float>& Samples() { return samples_; }
  // Empties the buffer for the next text. A text broken off half-way left
  // samples in the resampler, so it starts afresh then.
  void Clear();

 private:
  int inputRate_, outputRate_;
  std::unique_ptr<Resampler> resampler_;
  std::vector<float> samples_;
  bool clean_ = true;
};

}  // namespace SpeechLib
