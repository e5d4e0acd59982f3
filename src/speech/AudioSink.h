// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where synthesised speech goes: the loudspeakers, a WAV file, or a
// benchmark that only counts samples.

#include <cstddef>
#include <span>

namespace SpeechLib {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Takes mono float samples in [-1, 1] at the engine's rate. Returning false
  // stops the synthesis early; a failure is thrown.
  virtual bool Write(std::span<const float> samples) = 0;
  // Offered before each text, with the speed factor it is to be
  // time-stretched by (1 for none): a sink that can do it more cheaply takes
  // it and returns true; otherwise the engine stretches before Write.
  virtual bool TakeStretch(double speed) {
    (void)speed;
    return false;
  }
  // The text is over: push out what is buffered and wait until it is
  // delivered (played, or on disk).
  virtual void Finish() = 0;
};

}  // namespace SpeechLib
