// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech into WAV files: one text into one file, or one file after another
// while the next text is spoken. Nothing appears under a file's name until
// it is complete, and the same text, voice, rate and format give the same
// bytes whichever way the file was made.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AudioFormats.h"
#include "Loudness.h"
#include "Speech.h"
#include "Timing.h"

namespace render {

struct FileSettings {
  speech::AudioFormat format = speech::kAudioFormats[0];
  // Every file brought to this loudness (LUFS), its peak at most −1 dBFS.
  std::optional<double> loudnessLufs;
  int channels = 1;  // 2: the same sound on both
  // Files are measured for a manifest.
  bool measure = false;
  // Each file gets a Praat TextGrid beside it (TextGridPathOf).
  bool textgrid = false;
};

struct FileReport {
  loudness::Measurement level;  // of what went into the file; measured only when asked
  loudness::Gain gain;          // applied to reach the loudness asked for
  speech::TextTiming timing;    // of the file's (last) text
};

// "name.TextGrid" beside "name.wav".
std::string TextGridPathOf(const std::string& wavPath);
// The text as spoken, in IPA from the engine's own phones: words apart by a
// space, ˈ before a stressed vowel.
std::string IpaOf(const speech::TextTiming& timing);
// The stressed syllable of the text's first word, from 1; 0 when unknown.
int StressOf(const speech::TextTiming& timing);

// One WAV file, spoken into text by text, that takes its name on Close.
class FileWriter {
 public:
  // Starts the file under a temporary name beside `path`. Throws a world
  // error naming the file.
  FileWriter(const std::string& path, const FileSettings& settings);
  // Drops the file unless it was closed.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Adds the speech of `text` to the file. Throws kelvora::Stopped once
  // `stop` turns true, and any failure of the engine or of writing.
  void Speak(const std::string& text, const Speech& speech, const std::atomic<bool>& stop);
  // Puts the complete file under its name. On failure nothing is left under
  // the name but what was there before.
  FileReport Close();
  // Drops the file: whatever had its name before stays as it was.
  void Discard() noexcept;

 private:
  struct Parts;
  std::string path_;
  FileSettings settings_;
  std::unique_ptr<Parts> p_;
};

// `text` into `path` (FileWriter, spoken once, closed).
FileReport RenderFile(const std::string& text, const std::string& path, const Speech& speech,
                      const FileSettings& settings, const std::atomic<bool>& stop);

// Files one after another: each is written while the next text is spoken.
class FileQueue {
 public:
  // Throws an input error for an unknown voice or a rate or volume out of range.
  FileQueue(const Speech& speech, const FileSettings& settings, const std::atomic<bool>& stop);
  // Lets the files already spoken reach their names. Never throws.
  ~FileQueue();
  FileQueue(const FileQueue&) = delete;
  FileQueue& operator=(const FileQueue&) = delete;

  // `text` into `path`, as RenderFile writes it; its report comes out of
  // TakeDone once the file is under its name. Throws kelvora::Stopped once
  // `stop` is true (this file is not written, those before it are), and the
  // failure of this file or an earlier one, whose item FailedItem then gives.
  void Add(std::size_t item, const std::string& text, const std::string& path);
  // The items written since the last call, in the order added.
  std::vector<std::pair<std::size_t, FileReport>> TakeDone();
  // Returns once every file added is under its name; throws as Add.
  void Wait();
  std::optional<std::size_t> FailedItem() const;

 private:
  struct Parts;
  Speech speech_;
  FileSettings settings_;
  const std::atomic<bool>& stop_;
  std::unique_ptr<Parts> p_;
};

}  // namespace render
