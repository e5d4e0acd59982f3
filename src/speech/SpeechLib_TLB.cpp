// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpeechLib_TLB.h"

#include "AudioFormats.h"
#include "Engine.h"
#include "PulseSink.h"
#include "RateScale.h"
#include "Text.h"
#include "WavSink.h"

namespace SpeechLib {
namespace {

// Blocks of samples (about 20 ms each) the engine may run ahead of the disk.
constexpr std::size_t kWriterDepth = 64;

}  // namespace

ISpeechObjectToken::ISpeechObjectToken(std::shared_ptr<const VoiceInfo> voice)
    : voice_(std::move(voice)) {}

// Every accessor goes through here. An empty token throws with the default world fault.
const VoiceInfo& ISpeechObjectToken::Info() const {
  if (!voice_) throw ESpeechError("Голос не задан");
  return *voice_;
}

std::u16string ISpeechObjectToken::GetDescription(long) const { return Info().description; }

const std::string& ISpeechObjectToken::Id() const { return Info().id; }

const std::string& ISpeechObjectToken::Language() const { return Info().language; }

// For example, with Count() 3, index 3 or -1 throws an input fault naming the index and the count.
// The token returned shares its voice with the one held in the list.
ISpeechObjectToken ISpeechObjectTokens::Item(long index) const {
  if (index < 0 || index >= Count())
    throw ESpeechError("Нет голоса с номером " + std::to_string(index) + " (голосов " +
                       std::to_string(Count()) + ")", kelvora::Fault::Input);
  return items_[static_cast<std::size_t>(index)];
}

SpeechAudioFormatType ISpeechAudioFormat::Type() const { return stream_.type_; }

// The stored code is taken from the table, so type_ only ever holds a known code. Open relies on
// this when it dereferences FindAudioFormat(type_) without a check.
void ISpeechAudioFormat::Type(int code) {
  const AudioFormat* f = FindAudioFormat(code);
  if (!f) throw ESpeechError("Формат звука с кодом " + std::to_string(code) + " не поддерживается", kelvora::Fault::Input);
  stream_.type_ = f->code;
}

ISpeechFileStream::ISpeechFileStream() = default;

ISpeechFileStream::~ISpeechFileStream() { Discard(); }

// doEvents is ignored. Close runs first, so a file that is still open is completed before the new
// one begins.
void ISpeechFileStream::Open(std::u16string_view fileName, int fileMode, bool) {
  if (fileMode != SSFMCreateForWrite)
    throw ESpeechError("Режим открытия файла " + std::to_string(fileMode) + " не поддерживается", kelvora::Fault::Input);
  Close();
  const AudioFormat& format = *FindAudioFormat(type_);
  const WavFormat wav{format.sampleRate, format.bits};
  const int inputRate = Engine::Get().SampleRate();
  // The resampler is rebuilt only when the file's rate changes. For example, with an engine rate
  // of 22050, a 16 kHz file makes 22050→16000, and a second 16 kHz file reuses it. When the file
  // rate equals the engine rate, samples go unresampled.
  if (wav.sampleRate == inputRate)
    resampler_.reset();
  else if (!resampler_ || resampler_->OutputRate() != wav.sampleRate)
    resampler_ = std::make_unique<Resampler>(inputRate, wav.sampleRate);
  // One writer thread is made on first Open and serves every later file.
  if (!writer_) writer_ = std::make_unique<WriterThread>(kWriterDepth);
  // The sink holds a raw pointer to resampler_. Close and Discard therefore take the sink out
  // before they touch the resampler.
  sink_ = std::make_unique<WavSink>(text::Utf16ToUtf8(fileName), wav, resampler_.get(), *writer_);
}

// Moving the sink out first leaves the stream closed even if sink->Close throws. A failed close
// also drops the resampler, whose state is then unknown, so the next Open builds a fresh one.
void ISpeechFileStream::Close() {
  if (!sink_) return;
  const std::unique_ptr<WavSink> sink = std::move(sink_);
  // Whatever a broken-off text left in the resampler must not open the next file.
  const bool clean = sink->Clean();
  try {
    sink->Close();
  } catch (...) {
    resampler_.reset();
    throw;
  }
  if (!clean) resampler_.reset();
}

// The resampler is always dropped here, since the discarded text may have stopped half-way through
// it.
void ISpeechFileStream::Discard() noexcept {
  if (!sink_) return;
  const std::unique_ptr<WavSink> sink = std::move(sink_);
  sink->Discard();
  resampler_.reset();
}

TSpVoice::TSpVoice() { Engine::StartInBackground(); }

// Both attribute filters are ignored. Each token shares the engine's VoiceInfo rather than copying
// it.
ISpeechObjectTokens TSpVoice::GetVoices(std::u16string_view, std::u16string_view) {
  std::vector<ISpeechObjectToken> tokens;
  for (const auto& v : Engine::Get().Voices()) tokens.emplace_back(v);
  return ISpeechObjectTokens(std::move(tokens));
}

void TSpVoice::Voice(const ISpeechObjectToken& token) {
  if (token.IsEmpty()) throw ESpeechError("Голос не задан", kelvora::Fault::Input);
  voice_ = token;
}

// The first voice is picked on first use and then kept. An engine with no voices gives a world
// fault.
ISpeechObjectToken TSpVoice::Voice() {
  if (voice_.IsEmpty()) {
    const auto& voices = Engine::Get().Voices();
    if (voices.empty()) throw ESpeechError("Речевой движок eSpeak NG не нашёл ни одного голоса");
    voice_ = ISpeechObjectToken(voices.front());
  }
  return voice_;
}

void TSpVoice::Rate(long rate) {
  if (rate < -10 || rate > 10)
    throw ESpeechError("Темп " + std::to_string(rate) + " вне допустимого диапазона (от -10 до 10)", kelvora::Fault::Input);
  rate_ = rate;
}

void TSpVoice::Volume(long volume) {
  if (volume < 0 || volume > 100)
    throw ESpeechError("Громкость " + std::to_string(volume) +
                       " вне допустимого диапазона (от 0 до 100)", kelvora::Fault::Input);
  volume_ = volume;
}

// Flags and stop are checked before anything else. Resolving the voice starts the engine and may
// throw even for an empty text. For example, volume 50 gives a gain of 0.5.
void TSpVoice::Speak(std::u16string_view text, int flags) {
  if (flags != SVSFDefault)
    throw ESpeechError("Флаги речи " + std::to_string(flags) + " не поддерживаются", kelvora::Fault::Input);
  if (stop_) throw kelvora::Stopped();
  Engine& engine = Engine::Get();
  const std::string voiceId = Voice().Id();
  const std::string utf8 = text::Utf16ToUtf8(text);
  const EngineSpeed speed = SpeedForRate(rate_);
  const float gain = static_cast<float>(volume_) / 100.0f;
  // The engine pads even an empty text with a little silence; an empty text is nothing.
  if (utf8.empty()) return;

  // When stopped, this branch throws before Finish, so the stopped text is not finished into the
  // file.
  if (output_ && output_->IsOpen()) {
    WavSink& file = *output_->sink_;
    engine.Synthesize(utf8, voiceId, speed, gain, file, &stop_);
    if (stop_) throw kelvora::Stopped();
    file.Finish();
    return;
  }
  // A new PulseSink is made for each Speak, at the engine's rate, and it watches stop_. Finish
  // runs before the stop check here, unlike the file branch.
  PulseSink speakers(engine.SampleRate(), &stop_);
  engine.Synthesize(utf8, voiceId, speed, gain, speakers, &stop_);
  speakers.Finish();
  if (stop_) throw kelvora::Stopped();
}

// No flags are checked here. An empty text skips synthesis, but the sink is still finished unless
// Stop was called.
void TSpVoice::Speak(std::u16string_view text, AudioSink& sink) {
  if (stop_) throw kelvora::Stopped();
  Engine& engine = Engine::Get();
  const std::string voiceId = Voice().Id();
  const std::string utf8 = text::Utf16ToUtf8(text);
  if (!utf8.empty())
    engine.Synthesize(utf8, voiceId, SpeedForRate(rate_), static_cast<float>(volume_) / 100.0f, sink, &stop_);
  if (stop_) throw kelvora::Stopped();
  sink.Finish();
}

int TSpVoice::SampleRate() { return Engine::Get().SampleRate(); }

}  // namespace SpeechLib
