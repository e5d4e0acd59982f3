// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wav.h"

#include <sndfile.h>

#include <cmath>

namespace testsupport {

// A file libsndfile cannot open gives ok false and all fields empty. A file it opens in another
// format still gets its samples, but ok stays false.
Wav ReadWav(const std::string& path) {
  Wav w;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return w;
  w.ok = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  w.rate = info.samplerate;
  w.channels = info.channels;
  w.subtype = info.format & SF_FORMAT_SUBMASK;
  // Samples are interleaved, frames × channels floats, which sf_readf_float fills frame by frame.
  w.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(f, w.samples.data(), info.frames);
  if (got != info.frames) w.ok = false;
  sf_close(f);
  return w;
}

double Rms(const std::vector<float>& samples) {
  if (samples.empty()) return 0.0;
  double sum = 0;
  for (const float s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Counts from the first to the last loud sample inclusive: loud samples at 100 and 199 at 100 Hz
// give 1.0 s. With no loud sample the result is 0.
double VoicedSeconds(const std::vector<float>& samples, int rate, float threshold) {
  std::size_t first = samples.size(), last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > threshold) {
      if (first == samples.size()) first = i;
      last = i;
    }
  }
  if (first == samples.size()) return 0.0;
  return static_cast<double>(last - first + 1) / rate;
}

}  // namespace testsupport
