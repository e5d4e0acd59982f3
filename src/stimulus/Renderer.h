// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One text into one WAV file with the command line's settings, optionally
// brought to a chosen loudness, and measured for the manifest.

#include <memory>
#include <optional>
#include <string>

#include "FileFormat.h"
#include "Loudness.h"
#include "MemorySink.h"
#include "SpeechLib_TLB.h"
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
};

}  // namespace stimulus
