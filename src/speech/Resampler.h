// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// High-quality resampling (libsoxr) of one text after another. Each text
// comes out as if resampled on its own: exactly as many samples as its
// length at the output rate calls for, and nothing of it left for the next.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace speech {

class Resampler {
 public:
  using Emit = std::function<void(const float*, std::size_t)>;
  // Throws a world error with libsoxr's description.
  Resampler(int inputRate, int outputRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  int InputRate() const { return inputRate_; }
  int OutputRate() const { return outputRate_; }
  void Process(std::span<const float> in, const Emit& out);
  // Completes the text and starts afresh for the next.
  void Finish(const Emit& out);
  // Drops a text broken off half-way.
  void Reset();

 private:
  struct Handle;
  std::unique_ptr<Handle> h_;
  int inputRate_, outputRate_;
  void ClearIfUsed();
  std::int64_t in_ = 0, out_ = 0;
  // libsoxr designs its filters anew when cleared, which costs more than
  // resampling a short word: a resampler is cleared only when a text follows.
  bool used_ = false;
};

}  // namespace speech
