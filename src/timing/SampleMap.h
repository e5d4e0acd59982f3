// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a sample the engine made ends up in the file. The engine's samples
// are resampled to the file's rate (libsoxr keeps time aligned: no delay to
// undo), then time-stretched by `speed` (libsonic: about input / speed
// samples come out), then silence is put before them (`offset` > 0) or their
// beginning is cut off (`offset` < 0). Each position is computed on its own
// from the engine's sample, so no error piles up along a long text.

#include <cstdint>

namespace timing {

struct SampleMap {
  int inRate = 22050;        // the engine's rate, Hz
  int outRate = 22050;       // the file's rate, Hz
  double speed = 1.0;        // the speed handed to libsonic; 1: not stretched
  std::int64_t offset = 0;   // file samples put before the speech (negative: cut from its start)
  std::int64_t frames = 0;   // samples in the file; every position stays within it
  // Where the text ended, when the caller counted it: its length in engine
  // samples and the samples libsonic made of them (before `offset`). Both
  // above 0: positions are scaled to that length instead of input / speed.
  // libsonic repeats or drops whole pitch periods and rounds each, so when
  // it slows speech down its output drifts: at speed 1/3, 0.6% at 22,050
  // and 8,000 Hz (45 ms over 7.5 s), 1.4% at 11,025 Hz. Counted, an edge
  // stays within a pitch period or so of where it is heard.
  std::int64_t engineLength = 0, stretchedLength = 0;

  // The file sample that engine sample `engineSample` became: offset +
  // round(engineSample * outRate / (inRate * speed)), or offset +
  // round(engineSample * stretchedLength / engineLength) when counted;
  // halves away from zero, kept within 0..frames. Unstretched or counted,
  // this is the exact rounded fraction (at speed 1 the length libsoxr's
  // output is cut to).
  std::int64_t Sample(std::int64_t engineSample) const;
  // That sample's time in the file, Sample(engineSample) / outRate.
  double Seconds(std::int64_t engineSample) const;
  // The file's duration, frames / outRate.
  double Duration() const;
};

}  // namespace timing
