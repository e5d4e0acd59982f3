// SPDX-License-Identifier: GPL-3.0-or-later
#include "RateScale.h"

#include <cmath>

namespace SpeechLib {
namespace {

// eSpeak NG's own rate setting does not scale a text evenly: pauses and
// phonemes stretch by different amounts, so at 100 wpm a single word slows
// 12% less than a long text, and above 449 wpm the engine jumps to a
// stretcher of its own. Keeping the engine at its natural speed and leaving
// the whole factor to libsonic makes every text follow the scale alike.
constexpr int kNaturalWordsPerMinute = 175;

}  // namespace

EngineSpeed SpeedForRate(long rate) {
  return {kNaturalWordsPerMinute, std::pow(3.0, static_cast<double>(rate) / 10.0)};
}

}  // namespace SpeechLib
