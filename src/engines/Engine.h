// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The seam every synthesizer sits behind. An engine lists its voices, turns
// one text into mono PCM at its own sample rate, tells where each word and
// phone of it begins, and stops when asked. Rate, volume, resampling and
// files are not its business: the layers above do them alike for every
// engine.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engines {

enum class Gender { Unknown, Male, Female };

struct Voice {
  std::string id;        // unique over every engine, e.g. "zle/ru+f3"
  std::string name;      // as the voice list shows it, e.g. "eSpeak NG Russian, female"
  std::string language;  // the main language's code, e.g. "ru"
  Gender gender = Gender::Unknown;
};

// Where something begins in one text's speech: a sample position at the
// engine's rate, counted from the text's first sample.
struct Mark {
  enum class Kind { Word, Phone };
  Kind kind = Kind::Phone;
  std::int64_t sample = 0;
  // A word: as written in the text. A phone: its IPA symbol; empty for a pause.
  std::string label;
  bool stressed = false;  // a phone: the vowel that carries its word's stress
};

// Whether a phone's IPA label is a vowel (holds a vowel symbol).
bool IsVowelLabel(std::string_view ipa);

// What an engine speaks into.
class Output {
 public:
  virtual ~Output() = default;
  // Samples in [-1, 1], in order. Returning false asks the engine to stop.
  virtual bool Pcm(std::span<const float> samples) = 0;
  // Marks come in the order of their samples, each no later than the
  // samples it points at.
  virtual void Timing(const Mark& mark) { (void)mark; }
};

// A text as the user wrote it, in UTF-8. With `stressMarked`, a '+' before
// a vowel letter marks the stressed vowel of its word; an engine that cannot
// place a chosen stress refuses such a text instead of ignoring the marks.
struct Text {
  std::string utf8;
  bool stressMarked = false;
  // Every Phone mark of a stressed vowel says so, even where finding the
  // stress costs the engine a second pass over the text.
  bool stressInMarks = false;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // The voices it offers. Cheap: nothing is loaded to list them.
  virtual const std::vector<Voice>& Voices() const = 0;
  // The rate of the samples it hands on.
  virtual int SampleRate() const = 0;

  // Gets `voiceId` ready to speak (an engine may load it on first use). May
  // take seconds; Synthesize does it too when it was not done.
  virtual void Prepare(const std::string& voiceId) { (void)voiceId; }
  // Whether Prepare would return at once. Safe from any thread.
  virtual bool Prepared(const std::string& voiceId) const {
    (void)voiceId;
    return true;
  }

  // Speaks `text` with `voiceId` into `out` and returns when it is all
  // spoken. Once `stop` turns true (from any thread) it returns within a few
  // tens of milliseconds, as it does when `out` refuses samples; neither is
  // a failure. Throws kelvora::Error for a failure, the world's when the
  // engine itself failed. Not for two threads at once.
  virtual void Synthesize(const std::string& voiceId, const Text& text, Output& out,
                          const std::atomic<bool>& stop) = 0;
};

}  // namespace engines
