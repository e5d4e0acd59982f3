// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The speech layer the program talks to: a voice component, a file-stream
// component, counted references to installed voices and the audio-format
// codes. Text crosses into the layer as UTF-16. Every failure is thrown as
// ESpeechError with a description of what failed.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AudioSink.h"
#include "SpeechError.h"

namespace SpeechLib {

struct VoiceInfo;
class Resampler;
class WavSink;
class WriterThread;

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

constexpr int SVEAllEvents = 33790;
constexpr int SVSFDefault = 0;
constexpr int SSFMCreateForWrite = 3;

// Counted reference to one installed voice. Copies share the voice; an empty
// token refers to none.
class ISpeechObjectToken {
 public:
  ISpeechObjectToken() = default;
  explicit ISpeechObjectToken(std::shared_ptr<const VoiceInfo> voice);

  bool IsEmpty() const { return !voice_; }
  // The voice's display name; the locale is ignored. Throws on an empty token.
  std::u16string GetDescription(long locale = 0) const;
  // The engine's name of the voice. Throws on an empty token.
  const std::string& Id() const;
  // The engine's main language code of the voice ("ru"). Throws on an empty token.
  const std::string& Language() const;
  bool operator==(const ISpeechObjectToken& other) const { return voice_ == other.voice_; }

 private:
  const VoiceInfo& Info() const;
  std::shared_ptr<const VoiceInfo> voice_;
};

class ISpeechObjectTokens {
 public:
  ISpeechObjectTokens() = default;
  explicit ISpeechObjectTokens(std::vector<ISpeechObjectToken> items) : items_(std::move(items)) {}
  long Count() const { return static_cast<long>(items_.size()); }
  // Throws ESpeechError for an index outside 0..Count()-1.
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
  // Mode must be SSFMCreateForWrite. The file is written under a temporary
  // name beside `fileName`; whatever has that name stays untouched until
  // Close. A stream that is still open is closed first.
  void Open(std::u16string_view fileName, int fileMode = SSFMCreateForWrite, bool doEvents = false);
  // Puts the complete WAV file under its name (replacing a file or a link of
  // that name, never writing through a link). If it fails, nothing is left
  // under the name but what was there before. Closing a closed stream does
  // nothing.
  void Close();
  // Drops the open file, leaving whatever had its name before as it was.
  void Discard() noexcept;
  bool IsOpen() const { return sink_ != nullptr; }

 private:
  friend class ISpeechAudioFormat;
  friend class TSpVoice;
  SpeechAudioFormatType type_ = SAFT16kHz16BitMono;
  std::unique_ptr<Resampler> resampler_;  // kept from file to file
  std::unique_ptr<WriterThread> writer_;  // likewise
  std::unique_ptr<WavSink> sink_;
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
  void Open(std::u16string_view fileName, int fileMode = SSFMCreateForWrite, bool doEvents = false) {
    stream_->Open(fileName, fileMode, doEvents);
  }
  void Close() { stream_->Close(); }
  void Discard() noexcept { stream_->Discard(); }

 private:
  std::shared_ptr<ISpeechFileStream> stream_;
};

// The voice component. Creating it starts the engine in the background; a
// failure to start is thrown on first use (GetVoices or Speak).
class TSpVoice {
 public:
  TSpVoice();

  // Stored only: the program handles no speech events.
  void EventInterests(int mask) { eventInterests_ = mask; }
  int EventInterests() const { return eventInterests_; }

  // Every installed voice; the attribute filters are not supported and
  // ignored. Throws if the engine cannot start.
  ISpeechObjectTokens GetVoices(std::u16string_view requiredAttributes = u"",
                                std::u16string_view optionalAttributes = u"");

  // Later Speak calls use `token`. Throws on an empty token, voice unchanged.
  void Voice(const ISpeechObjectToken& token);
  // The voice in use; the engine's first voice when none was chosen.
  ISpeechObjectToken Voice();

  // Rate r speaks at 3^(r/10) times normal speed. Outside -10..10 it is
  // refused with ESpeechError and the rate stays as it was.
  void Rate(long rate);
  long Rate() const { return rate_; }

  // 0..100, linear in amplitude. Other values are refused, volume unchanged.
  void Volume(long volume);
  long Volume() const { return volume_; }

  // Later speech goes into `stream` while it is open. Once it is closed, or
  // with no stream, speech goes to the default audio output.
  void AudioOutputStream(std::shared_ptr<ISpeechFileStream> stream) { output_ = std::move(stream); }

  // Speaks plain text (no markup) and returns when all of it has been played
  // or written. Flags must be SVSFDefault. Throws kelvora::Stopped once Stop
  // was called.
  void Speak(std::u16string_view text, int flags = SVSFDefault);

  // Speaks plain text into `sink` at SampleRate(), with this voice's voice,
  // rate and volume, and finishes the sink (Stop ends it as it ends Speak); for callers that want the
  // samples themselves (to measure them before they are stored).
  void Speak(std::u16string_view text, AudioSink& sink);
  // The rate the engine speaks at. Starts the engine.
  static int SampleRate();

  // The only members safe to call from another thread while Speak runs.
  // Stop ends the Speak in progress within a few tens of milliseconds
  // (speech to the loudspeakers falls silent at once: the server's buffer is
  // dropped) and makes it throw kelvora::Stopped; it stays in force, so
  // every later Speak throws at once, until ClearStop.
  void Stop() { stop_ = true; }
  void ClearStop() { stop_ = false; }

 private:
  int eventInterests_ = 0;
  ISpeechObjectToken voice_;
  long rate_ = 0;
  long volume_ = 100;
  std::shared_ptr<ISpeechFileStream> output_;
  std::atomic<bool> stop_{false};
};

}  // namespace SpeechLib
