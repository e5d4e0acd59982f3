// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a text is spoken, and speaking it on the loudspeakers. The window and
// kelvora-cli both speak through here.

#include <atomic>
#include <cstdint>
#include <string>

#include "Voicing.h"

namespace render {

struct Speech {
  std::string voiceId;  // as engines::Registry lists it
  int rate = 0;         // CheckedRate
  int volume = 100;     // CheckedVolume
};

// A rate of the scale (-10..10: 3^(r/10) times normal speed) or an input
// error naming the value.
int CheckedRate(std::int64_t rate);
// A volume 0..100 (linear in amplitude) or an input error naming the value.
int CheckedVolume(std::int64_t volume);

// A text as the engines take it: a '+' before a vowel letter marks the
// stress of its word (russian/Stress.h).
engines::Text TextOf(const std::string& text);

// The engine and the settings that speak with `speech`. Throws an input
// error for an unknown voice or a rate or volume out of range, and a world
// error when the engines cannot start.
speech::Voicing VoicingOf(const Speech& speech);

// Speaks `text` on the default audio output and returns once it has been
// played. Throws kelvora::Stopped once `stop` turns true: the loudspeakers
// fall silent at once. An audio server that is missing or answers nothing
// for 2 s is a world error.
void Say(const std::string& text, const Speech& speech, const std::atomic<bool>& stop);

}  // namespace render
