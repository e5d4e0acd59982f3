// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// eSpeak NG behind the engine seam. eSpeak NG is one global engine per
// process, so only one Espeak may exist at a time (engines::Registry makes
// the one).

#include <atomic>
#include <string>
#include <vector>

#include "Engine.h"

namespace engines {

class Espeak final : public Engine {
 public:
  // Starts the engine and lists its voices: Russian voices first, each in a
  // male and a female variant, then every other voice in the engine's order.
  // Throws a world error with the engine's own description when it cannot
  // start.
  Espeak();
  ~Espeak() override;
  Espeak(const Espeak&) = delete;
  Espeak& operator=(const Espeak&) = delete;

  const std::vector<Voice>& Voices() const override { return voices_; }
  int SampleRate() const override { return sampleRate_; }
  // Chooses the voice, which loads its language's dictionary (milliseconds):
  // a process that forks writers does it once, not each child. Choosing
  // leaves no trace in what is spoken after, whatever was chosen before.
  void Prepare(const std::string& voiceId) override;
  // Plain text: no markup is interpreted. A stress-marked text has each
  // marked word said as phonemes with the stress where the mark is.
  void Synthesize(const std::string& voiceId, const Text& text, Output& out,
                  const std::atomic<bool>& stop) override;

 private:
  void UseVoice(const std::string& voiceId);

  int sampleRate_ = 0;
  std::vector<Voice> voices_;
  std::string currentVoice_;
  std::atomic<bool> inUse_{false};  // one caller at a time, checked in debug builds
};

}  // namespace engines
