// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shaper.h"

#include <sonic.h>

#include <vector>

#include "Error.h"

namespace speech {

// Stretcher owns one mono libsonic stream at the output rate, set to one text's speed. Begin makes
// a fresh one for each text, and End or Reset drops it, so no samples carry over. `out` is the
// most that one read takes from the stream.
struct Shaper::Stretcher {
  // Throws a world error when libsonic cannot make the stream, before the speed is set.
  explicit Stretcher(int rate, double speed) : stream(sonicCreateStream(rate, 1)) {
    if (!stream) throw kelvora::WorldError(kelvora::Tr("Could not create the rate change stream (libsonic)"));
    sonicSetSpeed(stream, static_cast<float>(speed));
  }
  ~Stretcher() { sonicDestroyStream(stream); }
  Stretcher(const Stretcher&) = delete;
  Stretcher& operator=(const Stretcher&) = delete;
  sonicStream stream;
  std::vector<float> out = std::vector<float>(4096);
};

Shaper::Shaper(int outputRate) : outputRate_(outputRate) {}

Shaper::~Shaper() = default;

// Reset comes first so that anything a broken-off text left behind is dropped. inputRate_ starts
// at 0, so the first Begin always takes the branch. For example, with an output rate of 16000, a
// text at 22050 builds a 22050→16000 resampler, the next text at 22050 keeps it, and a text at
// 16000 leaves none.
void Shaper::Begin(int inputRate, double speed) {
  Reset();
  if (inputRate != inputRate_) {
    // Made once per engine: a resampler costs more to make than a word to resample.
    resampler_.reset();
    if (inputRate != outputRate_) resampler_ = std::make_unique<Resampler>(inputRate, outputRate_);
    inputRate_ = inputRate;
  }
  // At a speed of exactly 1.0 there is no stretcher, and Stretch passes samples straight to `out`.
  if (speed != 1.0) stretcher_ = std::make_unique<Stretcher>(outputRate_, speed);
}

// libsonic may keep samples back, so one call can emit fewer samples than it received. The loop
// drains in chunks of up to `room` until a read returns 0. With count 0 it only drains, which End
// uses after flushing.
void Shaper::Stretch(const float* samples, std::size_t count, const Emit& out) {
  if (!stretcher_) return out(samples, count);
  // libsonic takes a non-const pointer but only reads the samples.
  if (count > 0 && !sonicWriteFloatToStream(stretcher_->stream, const_cast<float*>(samples), static_cast<int>(count)))
    throw kelvora::WorldError(kelvora::Tr("Out of memory for the rate change (libsonic)"));
  const int room = static_cast<int>(stretcher_->out.size());
  for (int got; (got = sonicReadFloatFromStream(stretcher_->stream, stretcher_->out.data(), room)) > 0;)
    out(stretcher_->out.data(), static_cast<std::size_t>(got));
}

// Resampling runs before stretching because the stretcher was made for outputRate_.
void Shaper::Process(std::span<const float> samples, const Emit& out) {
  if (!resampler_) return Stretch(samples.data(), samples.size(), out);
  resampler_->Process(samples, [&](const float* s, std::size_t n) { Stretch(s, n, out); });
}

// The resampler's tail has to pass through Stretch before the flush. Anything written after the
// flush would be lost when the stretcher is reset below. The resampler itself is kept for the next
// text.
void Shaper::End(const Emit& out) {
  if (resampler_) resampler_->Finish([&](const float* s, std::size_t n) { Stretch(s, n, out); });
  if (stretcher_) {
    sonicFlushStream(stretcher_->stream);
    Stretch(nullptr, 0, out);
  }
  stretcher_.reset();
}

// The resampler is only cleared, not destroyed, because it is costly to build. The stretcher holds
// one text only, so it is simply dropped.
void Shaper::Reset() {
  if (resampler_) resampler_->Reset();
  stretcher_.reset();
}

}  // namespace speech
