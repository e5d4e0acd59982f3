// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How loud a rendering is (K-weighted, EBU R 128, through libebur128) and the
// gain that brings it to a chosen loudness without its peak passing −1 dBFS.

#include <span>
#include <string>

namespace loudness {

// Integrated loudness is defined over 400 ms blocks; a shorter file is
// measured over its whole length instead.
inline constexpr double kShortestGated = 0.4;
inline constexpr double kPeakCeilingDbfs = -1.0;

struct Measurement {
  double seconds = 0;
  double peakDbfs = 0;  // sample peak; -inf for silence
  double lufs = 0;      // -inf for silence
};

// Mono samples at `rate`, as heard from a file that holds them on each of
// `channels`. Throws a world error if libebur128 fails.
Measurement Measure(std::span<const float> samples, int rate, int channels = 1);
// Reads a WAV back with libsndfile and measures it, every channel. Throws a
// world error naming the file when it cannot be read.
Measurement MeasureFile(const std::string& path);

struct Gain {
  double db = 0;
  bool peakLimited = false;  // the peak ceiling, not the target, set the gain
};

// The gain from `m` to `targetLufs`, lowered where the peak would pass
// −1 dBFS once quantised to `bits` (8 or 16). Silence gets no gain.
Gain GainFor(const Measurement& m, double targetLufs, int bits);

void ApplyGain(std::span<float> samples, double db);

}  // namespace loudness
