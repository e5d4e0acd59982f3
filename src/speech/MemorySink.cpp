// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemorySink.h"

#include "WavSink.h"

namespace SpeechLib {

MemorySink::MemorySink(int inputRate, int outputRate) : inputRate_(inputRate), outputRate_(outputRate) {
  if (inputRate != outputRate) resampler_ = std::make_unique<Resampler>(inputRate, outputRate);
}

MemorySink::~MemorySink() = default;

bool MemorySink::Write(std::span<const float> samples) {
  clean_ = false;
  if (!resampler_) {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  } else {
    resampler_->Process(samples, [this](const float* s, std::size_t n) { samples_.insert(samples_.end(), s, s + n); });
  }
  return true;
}

void MemorySink::Finish() {
  if (resampler_)
    resampler_->Finish([this](const float* s, std::size_t n) { samples_.insert(samples_.end(), s, s + n); });
  clean_ = true;
}

void MemorySink::Clear() {
  samples_.clear();
  if (!clean_ && resampler_) resampler_ = std::make_unique<Resampler>(inputRate_, outputRate_);
  clean_ = true;
}

}  // namespace SpeechLib
