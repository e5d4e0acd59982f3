// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engines of the process and the one list of their voices, as the
// window's voice list and `kelvora-cli voices` show it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Engine.h"

namespace engines {

class Registry {
 public:
  // The process's registry. The first call starts eSpeak NG (or waits for
  // StartInBackground). Throws a world error with the engine's description
  // when it cannot start; the next call tries again.
  static Registry& Get();
  // Starts eSpeak NG on a thread of its own so the caller can do other work
  // meanwhile; nothing else touches it until Get has waited for it. A
  // process that forks calls Get first: a child forked mid-start would wait
  // for a thread it does not have.
  static void StartInBackground();

  // Russian voices first, each engine's in its own order (eSpeak NG's, then
  // Festival's when its Russian voice is installed), then the rest.
  // Never empty: a registry without a voice is not made (a world error).
  const std::vector<Voice>& Voices() const { return voices_; }
  // The voice a new window or command line starts with: the second Russian
  // voice, eSpeak NG's female one, which is ready at once.
  static constexpr std::size_t kStartupVoice = 1;
  const Voice& StartupVoice() const;

  // The voice with this id, or null.
  const Voice* Find(const std::string& voiceId) const;
  // The engine that speaks `voiceId`. Throws an input error naming it when
  // no engine has it.
  Engine& EngineOf(const std::string& voiceId) const;

  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

 private:
  struct Key {};

 public:
  explicit Registry(Key);

 private:
  std::vector<std::unique_ptr<Engine>> engines_;
  std::vector<Voice> voices_;
  std::vector<Engine*> owners_;  // the engine of each voice
};

}  // namespace engines
