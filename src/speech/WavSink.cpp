// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavSink.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "AtomicFile.h"
#include "Error.h"
#include "WriteAll.h"

namespace speech {
namespace {

// Samples gather here so libsndfile converts them in large blocks, not a
// call per chunk of speech.
constexpr std::size_t kBlock = 16384;
// About 90 ms at the engine's rate: the writer is handed a few of the
// engine's pieces at a time, not each one.
constexpr std::size_t kHandOver = 2048;
// A text shorter than about a second is written on the caller's thread once
// it is over: waking the writer and waiting for it would cost more than the
// work it could take over.
constexpr std::size_t kFirstHandOver = 22050;
// The most of a file held before its start goes to disk: about 30 s of 16 kHz speech.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

// A file's bytes gather in memory and go to disk in large writes. Through
// its descriptor libsndfile makes some twenty system calls for a short
// word's file (seeks, status, the header three times over), which on a
// virtual machine cost the writer more than the file's samples.
class Buffered {
 public:
  explicit Buffered(int fd) : fd_(fd) {}
  Buffered(const Buffered&) = delete;
  Buffered& operator=(const Buffered&) = delete;

  static SF_VIRTUAL_IO* Io() {
    static SF_VIRTUAL_IO io{
        [](void* self) noexcept { return static_cast<Buffered*>(self)->length_; },
        [](sf_count_t offset, int whence, void* self) noexcept {
          return static_cast<Buffered*>(self)->Seek(offset, whence);
        },
        [](void*, sf_count_t, void*) noexcept -> sf_count_t { return 0; },  // written only
        [](const void* bytes, sf_count_t n, void* self) noexcept {
          return static_cast<Buffered*>(self)->Write(bytes, n);
        },
        [](void* self) noexcept { return static_cast<Buffered*>(self)->at_; },
    };
    return &io;
  }

  // Puts what is held into the file: 0, or the errno of the first failure.
  int Flush() noexcept {
    if (error_ == 0 && !held_.empty()) error_ = files::WriteAllAt(fd_, held_, start_);
    start_ += static_cast<sf_count_t>(held_.size());
    held_.clear();
    return error_;
  }
  int Error() const { return error_; }

 private:
  sf_count_t Seek(sf_count_t offset, int whence) noexcept {
    const sf_count_t to = whence == SEEK_SET ? offset : (whence == SEEK_CUR ? at_ : length_) + offset;
    if (to < 0) return -1;
    at_ = to;
    return at_;
  }

  // Called from libsndfile's C code: nothing may be thrown through it.
  sf_count_t Write(const void* bytes, sf_count_t n) noexcept {
    if (error_ != 0 || n < 0) return 0;
    const auto* b = static_cast<const char*>(bytes);
    auto size = static_cast<std::size_t>(n);
    if (at_ < start_) {  // the header, rewritten once the start is on disk
      const std::size_t direct = std::min(size, static_cast<std::size_t>(start_ - at_));
      if ((error_ = files::WriteAllAt(fd_, {b, direct}, at_)) != 0) return 0;
      at_ += static_cast<sf_count_t>(direct);
      if (direct == size) return n;
      b += direct;
      size -= direct;
    }
    try {
      const auto into = static_cast<std::size_t>(at_ - start_);
      if (into > held_.size()) held_.resize(into, '\0');
      const std::size_t over = std::min(size, held_.size() - into);
      std::memcpy(held_.data() + into, b, over);
      held_.append(b + over, size - over);
    } catch (...) {
      error_ = ENOMEM;
      return 0;
    }
    at_ += static_cast<sf_count_t>(size);
    length_ = std::max(length_, at_);
    if (held_.size() >= kFlushBytes && at_ == length_ && Flush() != 0) return 0;
    return n;
  }

  int fd_;
  std::string held_;     // the bytes from start_ on
  sf_count_t start_ = 0;  // what is before is on disk
  sf_count_t at_ = 0;
  sf_count_t length_ = 0;
  int error_ = 0;
};

}  // namespace

struct WavSink::Handles {
  explicit Handles(const std::string& path) : atomic(path), buffered(atomic.fd()) {}
  files::AtomicFile atomic;
  Buffered buffered;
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
  h_->file = sf_open_virtual(Buffered::Io(), SFM_WRITE, &info, &h_->buffered);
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
    throw kelvora::WorldError(kelvora::Format(
        kelvora::Tr("Could not write into the file {1}: {2}"), kelvora::Quote(path_),
        h_->buffered.Error() != 0 ? std::strerror(h_->buffered.Error()) : sf_strerror(h_->file)));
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
  std::string message = error ? sf_error_number(error) : "";
  // Closing rewrites the header: into what is held, or onto the disk once its start went there.
  const bool closed = sf_close(file) == 0;
  const int failed = h_->buffered.Flush();
  if (failed != 0) message = std::strerror(failed);
  if (!closed || error || failed != 0) {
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
