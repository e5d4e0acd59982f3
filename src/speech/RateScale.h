// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rate scale of the voice: rate r speaks at 3^(r/10) times normal speed.

namespace SpeechLib {

struct EngineSpeed {
  int wordsPerMinute;  // what the engine is asked for
  double stretch;      // further speed factor applied by time-stretching (1 = none)
};

// For a rate in -10..10.
EngineSpeed SpeedForRate(long rate);

}  // namespace SpeechLib
