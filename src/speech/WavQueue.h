// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech into many WAV files, one after another, at the pace of the engine:
// while the caller speaks the next texts, the files before them are shaped,
// written and put under their names, a few at a time, on a thread of the
// queue's own.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Timing.h"
#include "Voicing.h"
#include "WavSink.h"

namespace speech {

class WavQueue {
 public:
  explicit WavQueue(WavFormat format);
  // Lets the files already spoken reach their names; a failure not yet
  // reported is dropped. Never throws.
  ~WavQueue();

  // Speaks `text` into `path` exactly as a lone WavSink of this format
  // would, and nothing is under the name until the file is complete. A text
  // of up to about 20 s is held in memory and written while the caller goes
  // on; a longer one is written as it is spoken, once the files before it
  // are done. `written`, if given, runs on the queue's thread once the file
  // is under its name, files in the order added, with where the text's
  // words and phones lie in it; it must not call Add or Wait, and what it
  // throws counts as this file's failure.
  // Throws kelvora::Stopped once `stop` is true: this text is not written,
  // those before it are. Throws the failure of this file or of an earlier
  // one, and FailedTag() then gives the `tag` that file was added with; once
  // a file failed on the queue's thread, no later one is written and every
  // later Add and Wait throws that failure again.
  void Add(const Voicing& voicing, const engines::Text& text, const std::string& path, std::size_t tag,
           const std::atomic<bool>& stop, std::function<void(const TextTiming&)> written = {});
  // Returns once every file added is under its name; throws as Add.
  void Wait();
  std::optional<std::size_t> FailedTag() const;

 private:
  struct State;
  class Held;
  std::unique_ptr<State> s_;
};

}  // namespace speech
