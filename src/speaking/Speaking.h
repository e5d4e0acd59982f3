// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Choosing the voice and the rate, and speaking the program's text.

#include <string>
#include <vector>

#include "SpeechLib_TLB.h"

namespace speaking {

// Program text (UTF-8) spoken through `voice`, as Say and Pronounce do.
void SpeakText(SpeechLib::TSpVoice& voice, const std::string& text);

// The rate box's text as the voice's rate. Text that is not a decimal integer
// is refused naming it; the voice refuses a rate outside -10..10. The rate
// stays as it was either way.
void ApplyRateText(SpeechLib::TSpVoice& voice, const std::string& rateText);

// The voice in use at start-up: the second one, or the only one there is.
int StartupVoiceIndex(int voiceCount);

// The token attached to entry `index` of the voice list. Throws a
// an input error naming the index when no entry is there (as -1 after
// the user has typed into the box).
const SpeechLib::ISpeechObjectToken& TokenAt(const std::vector<SpeechLib::ISpeechObjectToken>& entries,
                                             int index);

}  // namespace speaking
