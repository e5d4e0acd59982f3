// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every text goes through between the engine and where it is heard or
// stored: resampled to the output's rate, then time-stretched to the
// speaking rate (libsonic), fewer samples to stretch after resampling down.
// Each text is shaped as if it were the only one: nothing of it is left
// inside for the next.

#include <functional>
#include <memory>
#include <span>

#include "Resampler.h"

namespace speech {

class Shaper {
 public:
  using Emit = Resampler::Emit;
  explicit Shaper(int outputRate);
  ~Shaper();
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;

  int OutputRate() const { return outputRate_; }

  // A text begins, at `inputRate`, to be spoken at `speed` times its
  // natural pace. Throws a world error when the resampler cannot be made.
  void Begin(int inputRate, double speed);
  void Process(std::span<const float> samples, const Emit& out);
  // Pushes out the rest of the text.
  void End(const Emit& out);
  // Drops a text broken off half-way, so the next starts clean.
  void Reset();

 private:
  void Stretch(const float* samples, std::size_t count, const Emit& out);
  struct Stretcher;
  int outputRate_;
  int inputRate_ = 0;
  std::unique_ptr<Resampler> resampler_;  // none when the rates match; kept from text to text
  std::unique_ptr<Stretcher> stretcher_;  // none at speed 1
};

}  // namespace speech
