// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpeechLib_TLB.h"

#include "Error.h"
#include "Registry.h"
#include "Text.h"

namespace SpeechLib {

// Every public accessor goes through here, so an empty token throws an input error instead of
// dereferencing a null pointer.
const engines::Voice& ISpeechObjectToken::Info() const {
  if (!voice_) throw kelvora::InputError(kelvora::Tr("No voice is set"));
  return *voice_;
}

std::u16string ISpeechObjectToken::GetDescription() const { return text::Utf8ToUtf16(Info().name); }

const std::string& ISpeechObjectToken::Id() const { return Info().id; }

ISpeechObjectToken ISpeechObjectTokens::Item(long index) const {
  // Count() is a long, so the check runs in long. For example, with 3 voices Item(3) and Item(-1)
  // both throw, and the message names the index and the count.
  if (index < 0 || index >= Count())
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("There is no voice number {1} (there are {2} voices)"), index, Count()));
  return items_[static_cast<std::size_t>(index)];
}

SpeechAudioFormatType ISpeechAudioFormat::Type() const {
  // The stored format's code is cast straight to the enum, so it only ever holds codes that
  // Type(int) or the constructor put there.
  return static_cast<SpeechAudioFormatType>(stream_.format_->code);
}

void ISpeechAudioFormat::Type(int code) {
  const speech::AudioFormat* f = speech::FormatByCode(code);
  // Subtracting the table start gives the format's position in kAudioFormats. A code that
  // FormatByCode knows but that lies at or past kWindowFormats is refused like an unknown one, and
  // the format stays unchanged.
  if (!f || f - speech::kAudioFormats.data() >= speech::kWindowFormats)
    throw kelvora::InputError(kelvora::Format(kelvora::Tr("The sound format with code {1} is not supported"), code));
  stream_.format_ = f;
}

ISpeechFileStream::ISpeechFileStream() : format_(&speech::kAudioFormats[0]) {}

ISpeechFileStream::~ISpeechFileStream() { Discard(); }

void ISpeechFileStream::Open(std::u16string_view fileName) {
  // An open file is dropped first so that its temporary is not left behind. The format is copied
  // into the settings now, so a later Type change only affects the next Open.
  Discard();
  render::FileSettings settings;
  settings.format = *format_;
  file_ = std::make_unique<render::FileWriter>(text::Utf16ToUtf8(fileName), settings);
}

void ISpeechFileStream::Close() {
  if (!file_) return;
  // Moving file_ out first leaves the stream closed even if file->Close throws, and the writer is
  // destroyed when this scope ends.
  const std::unique_ptr<render::FileWriter> file = std::move(file_);
  file->Close();
}

void ISpeechFileStream::Discard() noexcept { file_.reset(); }

TSpVoice::TSpVoice() { engines::Registry::StartInBackground(); }

ISpeechObjectTokens TSpVoice::GetVoices() {
  std::vector<ISpeechObjectToken> tokens;
  // Each token gets its own copy of the voice. Because operator== compares pointers, tokens from
  // two GetVoices calls never compare equal.
  for (const engines::Voice& v : engines::Registry::Get().Voices())
    tokens.emplace_back(std::make_shared<const engines::Voice>(v));
  return ISpeechObjectTokens(std::move(tokens));
}

void TSpVoice::Voice(const ISpeechObjectToken& token) {
  if (token.IsEmpty()) throw kelvora::InputError(kelvora::Tr("No voice is set"));
  voice_ = token;
}

ISpeechObjectToken TSpVoice::Voice() {
  // The start-up voice is fetched only once and then cached in voice_, so later calls return the
  // same token.
  if (voice_.IsEmpty())
    voice_ = ISpeechObjectToken(std::make_shared<const engines::Voice>(engines::Registry::Get().StartupVoice()));
  return voice_;
}

render::Speech TSpVoice::Settings() {
  return {Voice().Id(), static_cast<int>(rate_), static_cast<int>(volume_)};
}

void TSpVoice::Speak(std::u16string_view text) {
  // This is checked before any conversion, so a pending stop throws at once, even for empty text.
  if (stop_) throw kelvora::Stopped();
  const std::string utf8 = text::Utf16ToUtf8(text);
  // Speech goes into the file only while a stream is both set and open; otherwise it goes to the
  // loudspeakers.
  if (output_ && output_->IsOpen()) return output_->file_->Speak(utf8, Settings(), stop_);
  render::Say(utf8, Settings(), stop_);
}

}  // namespace SpeechLib
