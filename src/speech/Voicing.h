// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One text through an engine into a sink: the engine's voice, the speaking
// rate as a speed and the volume as a gain, the same for every sink.

#include <atomic>
#include <string>

#include "AudioSink.h"
#include "Engine.h"

namespace speech {

struct Voicing {
  engines::Engine* engine = nullptr;
  std::string voiceId;
  double speed = 1.0;  // SpeedForRate
  float gain = 1.0f;   // linear, 0..1
};

// Begins the sink, hands it the engine's samples and marks, and finishes it.
// An empty text is nothing: the sink is not touched. Returns false, the sink
// left unfinished, once `stop` turned true. Throws what the engine or the
// sink threw.
bool Speak(const Voicing& voicing, const engines::Text& text, AudioSink& sink, const std::atomic<bool>& stop);

}  // namespace speech
