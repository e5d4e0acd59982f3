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

}  // namespace

struct Resampler::Handle {
  soxr_t soxr = nullptr;
  // Output scratch space: one soxr_process call fills at most 8192 floats, so Process loops until
  // all input is used.
  std::vector<float> buffer = std::vector<float>(8192);
  ~Handle() {
    if (soxr) soxr_delete(soxr);
  }
};

Resampler::Resampler(int inputRate, int outputRate)
    : h_(std::make_unique<Handle>()), inputRate_(inputRate), outputRate_(outputRate) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  h_->soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
  if (error) Fail(error);
}

Resampler::~Resampler() = default;

// Empty input returns at once, so it neither clears a used resampler nor counts as input.
void Resampler::Process(std::span<const float> in, const Emit& out) {
  if (in.empty()) return;
  ClearIfUsed();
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
  // Silence is fed until the delayed tail of the real input has come out. Anything beyond `wanted`
  // is cut, so exactly `wanted` samples are emitted.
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

// used_ outlives the count reset, so the next text's first Process clears libsoxr before feeding
// it.
void Resampler::Reset() {
  // The padding still inside would otherwise open the next text.
  used_ = used_ || in_ > 0;
  in_ = out_ = 0;
}

void Resampler::ClearIfUsed() {
  // Clears at most once per text: it does nothing after this text's input has been counted, or
  // when nothing has passed through since the last clear.
  if (in_ > 0 || !used_) return;
  if (const soxr_error_t e = soxr_clear(h_->soxr)) Fail(e);
  used_ = false;
}

}  // namespace speech
