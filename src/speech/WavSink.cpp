// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavSink.h"

#include <sndfile.h>

#include <utility>

#include "AtomicFile.h"
#include "Error.h"

namespace speech {
namespace {

// Samples gather here so the file is written in large blocks, not one system
// call per chunk of speech.
constexpr std::size_t kBlock = 16384;
// About 90 ms at the engine's rate: the writer is handed a few of the
// engine's pieces at a time, not each one.
constexpr std::size_t kHandOver = 2048;
// A text shorter than about a second is written on the caller's thread once
// it is over: waking the writer and waiting for it would cost more than the
// work it could take over.
constexpr std::size_t kFirstHandOver = 22050;

}  // namespace

struct WavSink::Handles {
  explicit Handles(const std::string& path) : atomic(path) {}
  files::AtomicFile atomic;
  SNDFILE* file = nullptr;
  std::vector<float> pending;
  std::vector<float> frame;  // both channels of `pending`
  int channels = 1;
  std::int64_t frames = 0;
  ~Handles() {
    if (file) sf_close(file);
  }
};

WavSink::WavSink(const std::string& path, WavFormat format, Shaper* shaper, Writer& writer)
    : path_(path), h_(std::make_unique<Handles>(path)), shaper_(shaper), writer_(writer) {
  writer_.WaitQuietly();
  writer_.Reset();
  h_->channels = format.channels;
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = format.channels;
  info.format = SF_FORMAT_WAV | (format.bits == 8    ? SF_FORMAT_PCM_U8
                                 : format.bits == 24 ? SF_FORMAT_PCM_24
                                                     : SF_FORMAT_PCM_16);
  h_->file = sf_open_fd(h_->atomic.fd(), SFM_WRITE, &info, SF_FALSE);
  if (!h_->file)
    throw kelvora::WorldError(
        kelvora::Format(kelvora::Tr("Could not create the file {1}: {2}"), kelvora::Quote(path), sf_strerror(nullptr)));
  sf_command(h_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavSink::~WavSink() { Discard(); }

std::int64_t WavSink::Frames() const { return h_->frames; }

void WavSink::Put(const float* samples, std::size_t count) {
  h_->pending.insert(h_->pending.end(), samples, samples + count);
  if (h_->pending.size() >= kBlock) Flush();
}

void WavSink::Flush() {
  const auto count = static_cast<sf_count_t>(h_->pending.size());
  if (h_->channels == 2) {
    h_->frame.resize(h_->pending.size() * 2);
    for (std::size_t i = 0; i < h_->pending.size(); ++i) h_->frame[2 * i] = h_->frame[2 * i + 1] = h_->pending[i];
  }
  const auto written = sf_writef_float(h_->file, h_->channels == 2 ? h_->frame.data() : h_->pending.data(), count);
  h_->pending.clear();
  if (written != count)
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("Could not write into the file {1}: {2}"),
                                              kelvora::Quote(path_), sf_strerror(h_->file)));
  h_->frames += written;
}

void WavSink::Take(const std::vector<float>& block, std::optional<TextStart> begin) {
  const auto put = [this](const float* s, std::size_t n) { Put(s, n); };
  if (!shaper_) return put(block.data(), block.size());
  if (begin) shaper_->Begin(begin->rate, begin->speed);
  shaper_->Process(block, put);
}

void WavSink::Begin(int rate, double speed) { begun_ = TextStart{rate, speed}; }

void WavSink::HandOver() {
  if (gathered_.empty()) return;
  writer_.Post([this, block = std::move(gathered_), begin = std::exchange(begun_, std::nullopt)] {
    Take(block, begin);
  });
  handedOver_ = true;
  gathered_ = {};
  gathered_.reserve(kHandOver + 1024);
}

bool WavSink::Write(std::span<const float> samples) {
  if (!h_->file)
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("The file {1} is already closed"), kelvora::Quote(path_)));
  gathered_.insert(gathered_.end(), samples.begin(), samples.end());
  if (gathered_.size() >= (handedOver_ ? kHandOver : kFirstHandOver)) HandOver();
  return true;
}

void WavSink::Finish() {
  if (!h_->file) return;
  auto end = [this, block = std::move(gathered_), begin = std::exchange(begun_, std::nullopt)] {
    if (!block.empty() || begin) Take(block, begin);
    if (shaper_) shaper_->End([this](const float* s, std::size_t n) { Put(s, n); });
    Flush();
  };
  gathered_ = {};
  if (handedOver_) {
    handedOver_ = false;
    writer_.Post(std::move(end));
    writer_.Wait();
  } else {
    writer_.RunHere(end);
  }
}

void WavSink::Close() {
  if (!h_->file) return;
  try {
    HandOver();
    writer_.Wait();
    if (!h_->pending.empty()) Flush();
  } catch (const kelvora::Error&) {
    Discard();
    throw;
  }
  SNDFILE* file = h_->file;
  h_->file = nullptr;
  const int error = sf_error(file);
  const std::string message = error ? sf_error_number(error) : "";
  if (sf_close(file) != 0 || error) {
    Discard();
    throw kelvora::WorldError(
        kelvora::Format(kelvora::Tr("Could not write the file {1}: {2}"), kelvora::Quote(path_), message));
  }
  h_->atomic.Commit();
}

void WavSink::Discard() noexcept {
  writer_.WaitQuietly();
  gathered_.clear();
  begun_.reset();
  if (!h_->file) return h_->atomic.Discard();
  // A text broken off left part of itself in the shaper.
  if (shaper_) shaper_->Reset();
  sf_close(h_->file);
  h_->file = nullptr;
  h_->atomic.Discard();
}

}  // namespace speech
