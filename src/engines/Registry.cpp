// SPDX-License-Identifier: GPL-3.0-or-later
#include "Registry.h"

#include <algorithm>
#include <future>
#include <mutex>

#include "Error.h"
#include "Espeak.h"
#include "Festival.h"

namespace engines {
namespace {

// All three members are touched only under `mutex`; `starting` is valid only while `registry` is
// still null, since StartInBackground returns once either is set and Get's `get()` empties the
// future when it fills `registry`.
struct Instance {
  std::mutex mutex;
  std::unique_ptr<Registry> registry;
  std::future<std::unique_ptr<Registry>> starting;  // destroyed first: waits for the start
};

// A function-local static, so the first caller from any thread initialises it exactly once.
Instance& TheInstance() {
  static Instance instance;
  return instance;
}

// Matches the bare tag or a region or variant after a hyphen: "ru" and "ru-RU" pass, while "rue"
// and "russian" do not.
bool IsRussian(const Voice& v) { return v.language == "ru" || v.language.starts_with("ru-"); }

}  // namespace

Registry& Registry::Get() {
  Instance& i = TheInstance();
  const std::lock_guard lock(i.mutex);
  // get() throws what stopped the start and leaves no start pending.
  if (!i.registry) i.registry = i.starting.valid() ? i.starting.get() : std::make_unique<Registry>(Key{});
  return *i.registry;
}

void Registry::StartInBackground() {
  Instance& i = TheInstance();
  const std::lock_guard lock(i.mutex);
  if (i.registry || i.starting.valid()) return;
  // std::launch::async forces a new thread; a deferred task would instead run only inside Get's
  // `get()`.
  i.starting = std::async(std::launch::async, [] { return std::make_unique<Registry>(Key{}); });
}

// The constructor is public so make_unique can call it, but `Key` is private, so only Get and
// StartInBackground can create a registry.
Registry::Registry(Key) {
  engines_.push_back(std::make_unique<Espeak>());
  // Listed when its voice is installed; it loads only when first used.
  engines_.push_back(std::make_unique<Festival>());
  // This splits the voices into two lists that keep engine order and each engine's own order, so
  // the sort is stable.
  std::vector<std::pair<const Voice*, Engine*>> russian, others;
  for (const auto& engine : engines_)
    for (const Voice& v : engine->Voices()) (IsRussian(v) ? russian : others).emplace_back(&v, engine.get());
  // Russian voices come before the rest: with eSpeak [en, ru, ru-x] and Festival [ru], the order
  // is eSpeak ru, ru-x, Festival ru, then en.
  russian.insert(russian.end(), others.begin(), others.end());
  for (const auto& [voice, engine] : russian) {
    voices_.push_back(*voice);
    // `owners_[i]` is the engine of `voices_[i]`; EngineOf relies on this shared index.
    owners_.push_back(engine);
  }
  if (voices_.empty())
    throw kelvora::WorldError(kelvora::Tr("No voice is installed: there is nothing to speak the text with"));
}

Registry::~Registry() = default;

// The clamp keeps a one-voice registry at index 0; an empty one cannot exist, because the
// constructor throws.
const Voice& Registry::StartupVoice() const { return voices_[std::min(kStartupVoice, voices_.size() - 1)]; }

// This is a linear scan; with a duplicate id the first voice wins, as it does in EngineOf.
const Voice* Registry::Find(const std::string& voiceId) const {
  for (const Voice& v : voices_)
    if (v.id == voiceId) return &v;
  return nullptr;
}

Engine& Registry::EngineOf(const std::string& voiceId) const {
  for (std::size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].id == voiceId) return *owners_[i];
  throw kelvora::InputError(kelvora::Format(kelvora::Tr("There is no voice {1}"), kelvora::Quote(voiceId)));
}

}  // namespace engines
