// SPDX-License-Identifier: GPL-3.0-or-later
#include "Speaking.h"

#include "Error.h"

#include "Text.h"

namespace speaking {

void SpeakText(SpeechLib::TSpVoice& voice, const std::string& text) {
  voice.Speak(text::Utf8ToUtf16(text), SpeechLib::SVSFDefault);
}

void ApplyRateText(SpeechLib::TSpVoice& voice, const std::string& rateText) {
  voice.Rate(text::StrToInt(rateText));
}

// With two or more voices the second one, index 1, is chosen; with one voice, or with none, the
// result is index 0.
int StartupVoiceIndex(int voiceCount) { return voiceCount > 1 ? 1 : 0; }

const SpeechLib::ISpeechObjectToken& TokenAt(const std::vector<SpeechLib::ISpeechObjectToken>& entries,
                                             int index) {
  // The negative test comes before the unsigned cast, so -1 is refused here instead of turning
  // into a huge unsigned value that would pass the size check.
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
    throw kelvora::InputError("Индекс списка голосов вне допустимых пределов (" + std::to_string(index) +
                            "): выберите голос из списка");
  return entries[static_cast<std::size_t>(index)];
}

}  // namespace speaking
