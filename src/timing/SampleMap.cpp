// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleMap.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace timing {
namespace {

// Far past any text (some 1.6 years at 22,050 Hz), whatever an engine
// reports.
constexpr std::int64_t kMaxEngineSample = std::int64_t{1} << 40;

// round(a * b / c) for a, b >= 0 and c > 0, halves up.
std::int64_t RoundedRatio(std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product))
    return std::llround(std::min(static_cast<long double>(a) * b / c, 0x1p62L));
  return product / c + (2 * (product % c) >= c ? 1 : 0);
}

}  // namespace

std::int64_t SampleMap::Sample(std::int64_t engineSample) const {
  if (inRate <= 0 || outRate <= 0 || !(speed > 0.0) || frames < 0 || engineLength < 0 || stretchedLength < 0)
    throw std::invalid_argument("timing::SampleMap needs positive rates and speed");
  const std::int64_t e = std::clamp<std::int64_t>(engineSample, 0, kMaxEngineSample);
  std::int64_t moved = 0;
  if (engineLength > 0 && stretchedLength > 0) {
    moved = RoundedRatio(e, stretchedLength, engineLength);
  } else if (speed == 1.0) {
    moved = RoundedRatio(e, outRate, inRate);
  } else {
    // The factor is a double anyway; one division keeps the error far below a sample.
    const double exact = static_cast<double>(e) * outRate / (static_cast<double>(inRate) * speed);
    moved = std::llround(std::min(exact, 0x1p62));  // past any file's end
  }
  return std::clamp<std::int64_t>(offset + moved, 0, frames);
}

double SampleMap::Seconds(std::int64_t engineSample) const {
  return static_cast<double>(Sample(engineSample)) / outRate;
}

double SampleMap::Duration() const { return static_cast<double>(frames) / outRate; }

}  // namespace timing
