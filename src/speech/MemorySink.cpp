// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemorySink.h"

namespace speech {

void MemorySink::Begin(int rate, double speed) { shaper_.Begin(rate, speed); }

bool MemorySink::Write(std::span<const float> samples) {
  shaper_.Process(samples, [this](const float* s, std::size_t n) { Keep(s, n); });
  return true;
}

void MemorySink::Finish() {
  shaper_.End([this](const float* s, std::size_t n) { Keep(s, n); });
}

}  // namespace speech
