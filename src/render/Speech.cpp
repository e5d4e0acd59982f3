// SPDX-License-Identifier: GPL-3.0-or-later
#include "Speech.h"

#include "Error.h"
#include "PulseSink.h"
#include "RateScale.h"
#include "Registry.h"
#include "Stress.h"

namespace render {

// Both ends of the range are allowed; a value within it also fits an int.
int CheckedRate(std::int64_t rate) {
  if (rate < speech::kSlowestRate || rate > speech::kFastestRate)
    throw kelvora::InputError(kelvora::Format(kelvora::Tr("The rate {1} is out of range (from {2} to {3})"), rate,
                                              speech::kSlowestRate, speech::kFastestRate));
  return static_cast<int>(rate);
}

int CheckedVolume(std::int64_t volume) {
  if (volume < 0 || volume > 100)
    throw kelvora::InputError(kelvora::Format(kelvora::Tr("The volume {1} is out of range (from 0 to 100)"), volume));
  return static_cast<int>(volume);
}

// Records whether the text carries its own stress marks.
engines::Text TextOf(const std::string& text) { return {text, russian::HasMarks(text)}; }

speech::Voicing VoicingOf(const Speech& s) {
  const engines::Registry& registry = engines::Registry::Get();
  // Volume 0..100 maps to a factor from 0 to 1; 50 gives 0.5.
  return {&registry.EngineOf(s.voiceId), s.voiceId, speech::SpeedForRate(CheckedRate(s.rate)),
          static_cast<float>(CheckedVolume(s.volume)) / 100.0f};
}

void Say(const std::string& text, const Speech& s, const std::atomic<bool>& stop) {
  // Settings are checked even for empty text, so bad settings throw before the empty return below.
  if (stop) throw kelvora::Stopped();
  const speech::Voicing voicing = VoicingOf(s);
  if (text.empty()) return;
  speech::PulseSink speakers(voicing.engine->SampleRate(), &stop);
  // Stop is checked again after speaking, so a stop that arrives as speech ends still throws
  // Stopped.
  if (!speech::Speak(voicing, TextOf(text), speakers, stop) || stop) throw kelvora::Stopped();
}

}  // namespace render
