// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One text into one WAV file with the command line's settings, optionally
// brought to a chosen loudness, and measured for the manifest.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileFormat.h"
#include "Loudness.h"
#include "MemorySink.h"
#include "SpeechLib_TLB.h"
#include "WavQueue.h"
#include "WavSink.h"

namespace stimulus {

struct Settings {
  SpeechLib::ISpeechObjectToken voice;
  long rate = 0;
  long volume = 100;
  SpeechLib::AudioFormat format = SpeechLib::kAudioFormats[0];
  std::optional<double> loudnessLufs;
};

struct FileReport {
  loudness::Measurement level;  // of what went into the file
  loudness::Gain gain;
};

class Renderer {
 public:
  // Starts the engine. Throws what the speech layer refuses.
  explicit Renderer(const Settings& settings);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Writes `text` into `path`. Without a loudness target the file goes
  // through the ordinary file stream and is read back when `measure` asks;
  // with one, the speech is measured and scaled in memory first.
  FileReport Render(const std::string& text, const std::string& path, bool measure);

  // The same as item `item` of a batch, but without a loudness target the
  // file is written while the caller goes on to the next (SpeechLib::WavQueue);
  // its report comes out of TakeDone once the file is under its name.
  void Queue(std::size_t item, const std::string& text, const std::string& path, bool measure);
  // The items written since the last call, in the order queued.
  std::vector<std::pair<std::size_t, FileReport>> TakeDone();
  // Returns once every queued file is written; throws as Queue.
  void Wait();
  // The item whose failure Queue or Wait threw.
  std::optional<std::size_t> FailedItem() const;

  // Safe from another thread or a signal handler: the Render in progress
  // throws kelvora::Stopped within a few tens of milliseconds, leaving no
  // file, and so does every later one.
  void Stop() noexcept { voice_.Stop(); }

 private:
  Settings settings_;
  SpeechLib::TSpVoice voice_;
  SpeechLib::TSpFileStream out_;
  std::unique_ptr<SpeechLib::MemorySink> memory_;
  // Levelled speech is all there when the file is started: write it in line.
  std::unique_ptr<SpeechLib::WriterThread> inLine_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::size_t, FileReport>> done_;  // under mutex_
  std::optional<std::size_t> failed_;                     // failed on the caller's thread
  std::unique_ptr<SpeechLib::WavQueue> queue_;            // last: its thread reports into the above
};

}  // namespace stimulus
