// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's speech components: a voice, a file stream, counted
// references to the installed voices and the audio-format codes, in the
// shape the window's handlers use them. Text crosses in as UTF-16. Only the
// window uses this; the rendering layer below it (render::) does the work.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "Files.h"
#include "Speech.h"

namespace SpeechLib {

// Mono PCM formats a file stream can write.
enum SpeechAudioFormatType : int {
  SAFT8kHz8BitMono = 4,
  SAFT8kHz16BitMono = 6,
  SAFT11kHz8BitMono = 8,
  SAFT11kHz16BitMono = 10,
  SAFT12kHz8BitMono = 12,
  SAFT12kHz16BitMono = 14,
  SAFT16kHz8BitMono = 16,
  SAFT16kHz16BitMono = 18,
};

// Counted reference to one installed voice. Copies share the voice; an empty
// token refers to none.
class ISpeechObjectToken {
 public:
  ISpeechObjectToken() = default;
  explicit ISpeechObjectToken(std::shared_ptr<const engines::Voice> voice) : voice_(std::move(voice)) {}

  bool IsEmpty() const { return !voice_; }
  // The voice's display name. Throws on an empty token.
  std::u16string GetDescription() const;
  // The voice's id. Throws on an empty token.
  const std::string& Id() const;
  bool operator==(const ISpeechObjectToken& other) const { return voice_ == other.voice_; }

 private:
  const engines::Voice& Info() const;
  std::shared_ptr<const engines::Voice> voice_;
};

class ISpeechObjectTokens {
 public:
  ISpeechObjectTokens() = default;
  explicit ISpeechObjectTokens(std::vector<ISpeechObjectToken> items) : items_(std::move(items)) {}
  long Count() const { return static_cast<long>(items_.size()); }
  // Throws an input error for an index outside 0..Count()-1.
  ISpeechObjectToken Item(long index) const;

 private:
  std::vector<ISpeechObjectToken> items_;
};

class ISpeechFileStream;

// The format of a file stream: applies to the next Open.
class ISpeechAudioFormat {
 public:
  explicit ISpeechAudioFormat(ISpeechFileStream& stream) : stream_(stream) {}
  SpeechAudioFormatType Type() const;
  // Takes one of the eight codes of SpeechAudioFormatType; any other value is
  // refused and the format stays as it was.
  void Type(int code);

 private:
  ISpeechFileStream& stream_;
};

// A WAV file the voice can speak into.
class ISpeechFileStream {
 public:
  ISpeechFileStream();
  ~ISpeechFileStream();
  ISpeechFileStream(const ISpeechFileStream&) = delete;
  ISpeechFileStream& operator=(const ISpeechFileStream&) = delete;

  ISpeechAudioFormat Format() { return ISpeechAudioFormat(*this); }
  const speech::AudioFormat& AudioFormat() const { return *format_; }
  // The file is written under a temporary name beside `fileName`; whatever
  // has that name stays untouched until Close. A stream that is still open
  // is dropped first.
  void Open(std::u16string_view fileName);
  // Puts the complete WAV file under its name (replacing a file or a link of
  // that name, never writing through a link). If it fails, nothing is left
  // under the name but what was there before. Closing a closed stream does
  // nothing.
  void Close();
  // Drops the open file, leaving whatever had its name before as it was.
  void Discard() noexcept;
  bool IsOpen() const { return file_ != nullptr; }

 private:
  friend class ISpeechAudioFormat;
  friend class TSpVoice;
  const speech::AudioFormat* format_;
  std::unique_ptr<render::FileWriter> file_;
};

// The file-stream component. Destroying it drops an open file unfinished.
class TSpFileStream {
 public:
  TSpFileStream() : stream_(std::make_shared<ISpeechFileStream>()) {}
  // A voice may still hold the stream; the file is dropped all the same.
  ~TSpFileStream() { stream_->Discard(); }
  TSpFileStream(const TSpFileStream&) = delete;
  TSpFileStream& operator=(const TSpFileStream&) = delete;

  std::shared_ptr<ISpeechFileStream> DefaultInterface() const { return stream_; }
  ISpeechAudioFormat Format() { return stream_->Format(); }
  void Open(std::u16string_view fileName) { stream_->Open(fileName); }
  void Close() { stream_->Close(); }
  void Discard() noexcept { stream_->Discard(); }

 private:
  std::shared_ptr<ISpeechFileStream> stream_;
};

// The voice component. Creating it starts the engines in the background; a
// failure to start is thrown on first use (GetVoices or Speak).
class TSpVoice {
 public:
  TSpVoice();

  // Every installed voice. Throws if the engines cannot start.
  ISpeechObjectTokens GetVoices();

  // Later Speak calls use `token`. Throws on an empty token, voice unchanged.
  void Voice(const ISpeechObjectToken& token);
  // The voice in use; the start-up voice when none was chosen.
  ISpeechObjectToken Voice();

  // Rate r speaks at 3^(r/10) times normal speed. Outside -10..10 it is
  // refused with an input error and the rate stays as it was.
  void Rate(long rate) { rate_ = render::CheckedRate(rate); }
  long Rate() const { return rate_; }

  // 0..100, linear in amplitude. Other values are refused, volume unchanged.
  void Volume(long volume) { volume_ = render::CheckedVolume(volume); }
  long Volume() const { return volume_; }

  // Later speech goes into `stream` while it is open. Once it is closed, or
  // with no stream, speech goes to the default audio output.
  void AudioOutputStream(std::shared_ptr<ISpeechFileStream> stream) { output_ = std::move(stream); }

  // Speaks plain text (no markup) and returns when all of it has been played
  // or written. Throws kelvora::Stopped once Stop was called.
  void Speak(std::u16string_view text);

  // The voice, rate and volume as the rendering layer takes them.
  render::Speech Settings();
  // True from Stop until ClearStop.
  const std::atomic<bool>& StopFlag() const { return stop_; }

  // Safe to call from another thread while Speak runs. Stop ends the Speak
  // in progress within a few tens of milliseconds (speech to the loudspeakers
  // falls silent at once) and makes it throw kelvora::Stopped; it stays in
  // force, so every later Speak throws at once, until ClearStop.
  void Stop() { stop_ = true; }
  void ClearStop() { stop_ = false; }

 private:
  ISpeechObjectToken voice_;
  long rate_ = 0;
  long volume_ = 100;
  std::shared_ptr<ISpeechFileStream> output_;
  std::atomic<bool> stop_{false};
};

}  // namespace SpeechLib
