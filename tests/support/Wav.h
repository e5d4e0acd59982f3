// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading rendered WAV files back, and measuring what is in them.

#include <string>
#include <vector>

#include "TempDir.h"

namespace testsupport {

struct Wav {
  bool ok = false;  // libsndfile could open it as a WAV
  int rate = 0;
  int channels = 0;
  int subtype = 0;  // SF_FORMAT_PCM_16, SF_FORMAT_PCM_U8, ...
  std::vector<float> samples;
  double Seconds() const { return rate && channels ? static_cast<double>(samples.size()) / rate / channels : 0.0; }
};

Wav ReadWav(const std::string& path);

// eSpeak NG's wave generator keeps state from one text to the next, so the
// same text spoken again in one process may end earlier or later: up to
// 77 ms apart over 1,800 random words, each after a different text.
constexpr double kEngineJitterSeconds = 0.1;

double Rms(const std::vector<float>& samples);

// Seconds from the first to the last sample louder than `threshold`.
double VoicedSeconds(const std::vector<float>& samples, int rate, float threshold = 0.02f);

}  // namespace testsupport
