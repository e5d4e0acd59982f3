// SPDX-License-Identifier: GPL-3.0-or-later
#include "Loudness.h"

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Error.h"

namespace loudness {
namespace {

struct StateDeleter {
  void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};

void Check(int status, const char* what) {
  if (status != EBUR128_SUCCESS)
    throw kelvora::WorldError(
        kelvora::Format(kelvora::Tr("Measuring the loudness failed (libebur128, {1}): code {2}"), what, status));
}

double ToDb(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -HUGE_VAL; }

}  // namespace

namespace {

// Interleaved frames of `channels`; libebur128 weighs each as a front
// speaker and sums their power, as BS.1770 does.
Measurement MeasureFrames(std::span<const float> frames, int channels, int rate) {
  Measurement m;
  const std::size_t count = frames.size() / static_cast<std::size_t>(channels);
  m.seconds = static_cast<double>(count) / rate;
  float peak = 0;
  for (const float s : frames) peak = std::max(peak, std::fabs(s));
  m.peakDbfs = ToDb(peak);

  std::unique_ptr<ebur128_state, StateDeleter> st(
      ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I));
  if (!st) throw kelvora::WorldError(kelvora::Tr("Measuring the loudness failed (libebur128): out of memory"));
  // libebur128 takes frames in pieces whose size it can count in a size_t of
  // its own; a file at a time is fine.
  Check(ebur128_add_frames_float(st.get(), frames.data(), count), "add_frames");
  if (m.seconds >= kShortestGated) {
    Check(ebur128_loudness_global(st.get(), &m.lufs), "loudness_global");
  } else {
    const auto ms = static_cast<unsigned long>(count * 1000 / static_cast<unsigned long>(rate));
    m.lufs = -HUGE_VAL;
    if (ms > 0) Check(ebur128_loudness_window(st.get(), ms, &m.lufs), "loudness_window");
  }
  return m;
}

}  // namespace

Measurement Measure(std::span<const float> samples, int rate, int channels) {
  if (channels <= 1) return MeasureFrames(samples, 1, rate);
  // The same sound on two speakers is 3 LU louder than on one.
  std::vector<float> frames(samples.size() * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = samples[i / static_cast<std::size_t>(channels)];
  return MeasureFrames(frames, channels, rate);
}

Measurement MeasureFile(const std::string& path) {
  SF_INFO info{};
  SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
  if (!raw)
    throw kelvora::WorldError(
        kelvora::Format(kelvora::Tr("Could not read the file {1}: {2}"), kelvora::Quote(path), sf_strerror(nullptr)));
  const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(raw, sf_close);
  std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  if (sf_readf_float(file.get(), frames.data(), info.frames) != info.frames)
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("Could not read the file {1}: {2}"), kelvora::Quote(path),
                                              sf_strerror(file.get())));
  return MeasureFrames(frames, std::max(info.channels, 1), info.samplerate);
}

Gain GainFor(const Measurement& m, double targetLufs, int bits) {
  if (!std::isfinite(m.lufs) || !std::isfinite(m.peakDbfs)) return {};
  // Rounding to the file's steps may lift a sample by half a step.
  const double ceiling = std::pow(10.0, kPeakCeilingDbfs / 20.0) - 1.0 / static_cast<double>(1 << (bits - 1));
  const double room = ToDb(ceiling) - m.peakDbfs;
  const double wanted = targetLufs - m.lufs;
  if (wanted > room) return {room, true};
  return {wanted, false};
}

void ApplyGain(std::span<float> samples, double db) {
  const auto factor = static_cast<float>(std::pow(10.0, db / 20.0));
  for (float& s : samples) s *= factor;
}

}  // namespace loudness
