// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the speech of one text goes as the engine makes it: the
// loudspeakers, a WAV file, memory. Each shapes it to its own rate and to
// the speaking rate (Shaper).

#include <span>

#include "Engine.h"

namespace speech {

class AudioSink {
 public:
  AudioSink() = default;
  virtual ~AudioSink() = default;
  // A sink stands for one stream or file: never copied, nor sliced.
  AudioSink(const AudioSink&) = delete;
  AudioSink& operator=(const AudioSink&) = delete;
  // A text begins, at the engine's `rate`, to be spoken `speed` times its natural pace.
  virtual void Begin(int rate, double speed) = 0;
  // Samples in [-1, 1] at the engine's rate. Returning false stops the
  // synthesis early; a failure is thrown.
  virtual bool Write(std::span<const float> samples) = 0;
  // Where a word or phone begins, in the engine's samples of this text.
  virtual void Timing(const engines::Mark& mark) { (void)mark; }
  // The text is over: push out what is held and wait until it is delivered
  // (played, or on disk).
  virtual void Finish() = 0;
};

}  // namespace speech
