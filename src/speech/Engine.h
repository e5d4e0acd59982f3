// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eSpeak NG instance of the process. eSpeak NG is a single global engine,
// so every voice component shares this one; it is not thread-safe and is used
// from one thread at a time.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AudioSink.h"
#include "RateScale.h"

namespace SpeechLib {

struct VoiceInfo {
  std::string id;              // eSpeak NG voice identifier, with a variant after '+'
  std::u16string description;  // unique, readable name
  std::string language;        // the engine's main language code, e.g. "ru"
  bool russian = false;
};

class Engine {
 public:
  // Starts the engine on the first call, or waits for StartInBackground to
  // finish. Throws ESpeechError with the engine's description if it cannot
  // start; the next call tries again.
  static Engine& Get();
  // Starts the engine on a thread of its own, so the caller can do other
  // work meanwhile; nothing else touches eSpeak NG until Get has waited for
  // it. Does nothing once the engine runs or is starting. A process that
  // forks calls Get first: a child forked mid-start would wait forever for a
  // thread it does not have.
  static void StartInBackground();

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  int SampleRate() const { return sampleRate_; }

  // Russian voices first (each in a male and a female variant), then every
  // other installed voice in the engine's order.
  const std::vector<std::shared_ptr<const VoiceInfo>>& Voices() const { return voices_; }

  // Synthesises plain UTF-8 text (no markup is interpreted) into `sink`,
  // sample by sample as the engine produces them, with volume `gain` in 0..1.
  // Does not call sink.Finish(). Throws what the sink threw, or ESpeechError.
  // Once `stop` turns true (from any thread) the synthesis ends after the
  // piece in hand, as if the sink had refused it.
  void Synthesize(const std::string& utf8, const std::string& voiceId, EngineSpeed speed,
                  float gain, AudioSink& sink, const std::atomic<bool>* stop = nullptr);

 private:
  struct Key {};

 public:
  explicit Engine(Key);

 private:
  void UseVoice(const std::string& voiceId);

  int sampleRate_ = 0;
  std::vector<std::shared_ptr<const VoiceInfo>> voices_;
  std::string currentVoice_;
};

}  // namespace SpeechLib
