// SPDX-License-Identifier: GPL-3.0-or-later
#include "Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Error.h"

namespace speech {
namespace {

[[noreturn]] void Fail(soxr_error_t error) {
  throw kelvora::WorldError(kelvora::Format(kelvora::Tr("Resampling failed (libsoxr): {1}"), error));
}

// libsoxr designs its filter when a resampler is made, which costs more
// than resampling a short word: a file written per word would pay it every
// time. Resamplers done with are kept per thread, cleared, for the next one
// at the same rates; a cleared resampler is as good as a new one (batches
// clear theirs between files).
class Spares {
 public:
  Spares() = default;
  Spares(const Spares&) = delete;
  Spares& operator=(const Spares&) = delete;
  ~Spares() {
    for (const Spare& s : spares_) soxr_delete(s.soxr);
  }
  soxr_t Take(int in, int out) {
    const auto it = std::find_if(spares_.begin(), spares_.end(), [&](const Spare& s) { return s.in == in && s.out == out; });
    if (it == spares_.end()) return nullptr;
    const soxr_t soxr = it->soxr;
    spares_.erase(it);
    return soxr;
  }
  void Keep(int in, int out, soxr_t soxr) {
    if (spares_.size() >= kMost || soxr_clear(soxr)) {
      soxr_delete(soxr);
      return;
    }
    spares_.push_back({in, out, soxr});
  }

 private:
  struct Spare {
    int in, out;
    soxr_t soxr;
  };
  static constexpr std::size_t kMost = 4;
  std::vector<Spare> spares_;
};

thread_local Spares spares;

}  // namespace

struct Resampler::Handle {
  int in = 0, out = 0;
  soxr_t soxr = nullptr;
  std::vector<float> buffer = std::vector<float>(8192);
  Handle(int inputRate, int outputRate) : in(inputRate), out(outputRate) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (soxr) spares.Keep(in, out, soxr);
  }
};

Resampler::Resampler(int inputRate, int outputRate)
    : h_(std::make_unique<Handle>(inputRate, outputRate)), inputRate_(inputRate), outputRate_(outputRate) {
  h_->soxr = spares.Take(inputRate, outputRate);
  if (h_->soxr) return;
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  h_->soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
  if (error) Fail(error);
}

Resampler::~Resampler() = default;

void Resampler::Process(std::span<const float> in, const Emit& out) {
  in_ += static_cast<std::int64_t>(in.size());
  const float* next = in.data();
  std::size_t left = in.size();
  while (left > 0) {
    std::size_t used = 0, made = 0;
    if (const soxr_error_t e = soxr_process(h_->soxr, next, left, &used, h_->buffer.data(), h_->buffer.size(), &made))
      Fail(e);
    out_ += static_cast<std::int64_t>(made);
    out(h_->buffer.data(), made);
    next += used;
    left -= used;
  }
}

void Resampler::Finish(const Emit& out) {
  // Padding with silence rather than ending the stream: ending and
  // restarting libsoxr costs more than resampling a short word.
  const std::int64_t wanted = (in_ * outputRate_ + inputRate_ / 2) / inputRate_;
  static const std::vector<float> silence(256, 0.0f);
  while (out_ < wanted) {
    std::size_t used = 0, made = 0;
    if (const soxr_error_t e = soxr_process(h_->soxr, silence.data(), silence.size(), &used, h_->buffer.data(),
                                            h_->buffer.size(), &made))
      Fail(e);
    const auto take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(made), wanted - out_));
    out_ += static_cast<std::int64_t>(take);
    out(h_->buffer.data(), take);
  }
  Reset();
}

void Resampler::Reset() {
  // The padding still inside would otherwise open the next text.
  if (const soxr_error_t e = soxr_clear(h_->soxr)) Fail(e);
  in_ = out_ = 0;
}

}  // namespace speech
