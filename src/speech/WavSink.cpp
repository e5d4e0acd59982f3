// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavSink.h"

#include <sndfile.h>
#include <sonic.h>
#include <soxr.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "AtomicFile.h"
#include "SpeechError.h"

namespace SpeechLib {
namespace {

[[noreturn]] void FailResampling(soxr_error_t error) {
  throw ESpeechError(std::string("Ошибка передискретизации (libsoxr): ") + error);
}

// The layer reports every failure as its own error.
template <typename F>
decltype(auto) AsSpeechError(F&& f) {
  try {
    return f();
  } catch (const ESpeechError&) {
    throw;
  } catch (const kelvora::Error& e) {
    throw ESpeechError(e.what(), e.fault());
  }
}

}  // namespace

struct Resampler::Handle {
  soxr_t soxr = nullptr;
  std::vector<float> buffer = std::vector<float>(8192);
  ~Handle() {
    if (soxr) soxr_delete(soxr);
  }
};

Resampler::Resampler(int inputRate, int outputRate)
    : h_(std::make_unique<Handle>()), inputRate_(inputRate), outputRate_(outputRate) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  h_->soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
  if (error) FailResampling(error);
}

Resampler::~Resampler() = default;

void Resampler::Process(std::span<const float> in, const Output& out) {
  in_ += static_cast<std::int64_t>(in.size());
  const float* next = in.data();
  std::size_t left = in.size();
  while (left > 0) {
    std::size_t used = 0, made = 0;
    if (const soxr_error_t e =
            soxr_process(h_->soxr, next, left, &used, h_->buffer.data(), h_->buffer.size(), &made))
      FailResampling(e);
    out_ += static_cast<std::int64_t>(made);
    out(h_->buffer.data(), made);
    next += used;
    left -= used;
  }
}

void Resampler::Finish(const Output& out) {
  const std::int64_t wanted = (in_ * outputRate_ + inputRate_ / 2) / inputRate_;
  static const std::vector<float> silence(256, 0.0f);
  while (out_ < wanted) {
    std::size_t used = 0, made = 0;
    if (const soxr_error_t e = soxr_process(h_->soxr, silence.data(), silence.size(), &used,
                                            h_->buffer.data(), h_->buffer.size(), &made))
      FailResampling(e);
    const auto take = static_cast<std::size_t>(std::min<std::int64_t>(made, wanted - out_));
    out_ += static_cast<std::int64_t>(take);
    out(h_->buffer.data(), take);
  }
  in_ = out_ = 0;
}

WriterThread::WriterThread(std::size_t depth) : depth_(depth), owner_(getpid()) {
  if (depth_ > 0) thread_ = std::thread([this] { Loop(); });
}

WriterThread::~WriterThread() {
  if (!thread_.joinable()) return;
  if (!InLine()) {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    work_.notify_one();
    thread_.join();
  } else {
    thread_.detach();  // a forked child's copy: the thread is not there
  }
}

// A child forked after the thread started has no such thread, and maybe a
// lock held forever: it runs everything in line and never takes the lock.
bool WriterThread::InLine() const { return depth_ == 0 || getpid() != owner_; }

void WriterThread::Post(std::function<void()> job) {
  if (InLine()) return RunHere(job);
  std::unique_lock lock(mutex_);
  if (!error_ && jobs_.size() >= depth_) {
    ++waiting_;
    done_.wait(lock, [&] { return error_ || jobs_.size() < depth_; });
    --waiting_;
  }
  if (error_) std::rethrow_exception(error_);
  jobs_.push_back(std::move(job));
  // A writer at work takes the job without being woken: each wake-up is a system call.
  const bool wake = idle_;
  lock.unlock();
  if (wake) work_.notify_one();
}

void WriterThread::WaitQuietly() noexcept {
  if (InLine()) return;
  std::unique_lock lock(mutex_);
  ++waiting_;
  done_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  --waiting_;
}

void WriterThread::Wait() {
  WaitQuietly();
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!InLine()) lock.lock();
  if (error_) std::rethrow_exception(error_);
}

void WriterThread::RunHere(const std::function<void()>& job) {
  Wait();
  try {
    job();
  } catch (...) {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!InLine()) lock.lock();
    error_ = std::current_exception();
    throw;
  }
}

void WriterThread::Reset() noexcept {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!InLine()) lock.lock();
  error_ = nullptr;
}

void WriterThread::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (waiting_) done_.notify_all();
      if (quit_) return;
      idle_ = true;
      work_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      idle_ = false;
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (waiting_) done_.notify_all();  // room in the queue
    if (error_) continue;
    busy_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    job = nullptr;
    lock.lock();
    busy_ = false;
    if (error) error_ = error;
  }
}

// Samples gather here so the file is written in large blocks, not one system
// call per chunk of speech.
constexpr std::size_t kBlock = 16384;

struct WavSink::Handles {
  explicit Handles(const std::string& path) : atomic(path) {}
  files::AtomicFile atomic;
  SNDFILE* file = nullptr;
  std::vector<float> pending;
  sonicStream sonic = nullptr;  // the text's time-stretcher, on the writer's side
  std::vector<float> stretched = std::vector<float>(4096);
  ~Handles() {
    if (sonic) sonicDestroyStream(sonic);
    if (file) sf_close(file);
  }
};

WavSink::WavSink(const std::string& path, WavFormat format, Resampler* resampler, WriterThread& writer)
    : path_(path),
      sampleRate_(format.sampleRate),
      h_(AsSpeechError([&] { return std::make_unique<Handles>(path); })),
      resampler_(resampler),
      writer_(writer) {
  writer_.WaitQuietly();
  writer_.Reset();
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  h_->file = sf_open_fd(h_->atomic.fd(), SFM_WRITE, &info, SF_FALSE);
  if (!h_->file)
    throw ESpeechError("Не удалось создать файл " + kelvora::Quote(path) + ": " + sf_strerror(nullptr));
  sf_command(h_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavSink::~WavSink() { writer_.WaitQuietly(); }

void WavSink::Put(const float* samples, std::size_t count) {
  h_->pending.insert(h_->pending.end(), samples, samples + count);
  if (h_->pending.size() >= kBlock) Flush();
}

void WavSink::Flush() {
  const auto count = static_cast<sf_count_t>(h_->pending.size());
  const auto written = sf_writef_float(h_->file, h_->pending.data(), count);
  h_->pending.clear();
  if (written != count)
    throw ESpeechError("Не удалось записать в файл " + kelvora::Quote(path_) + ": " + sf_strerror(h_->file));
}

// About 90 ms at the engine's rate: the writer is handed a few of the
// engine's pieces at a time, not each one.
constexpr std::size_t kHandOver = 2048;
// A text shorter than about a second is written on the caller's thread once
// it is over: waking the writer and waiting for it would cost more than the
// work it could take over.
constexpr std::size_t kFirstHandOver = 22050;

bool WavSink::TakeStretch(double speed) {
  stretch_ = speed;
  return true;
}

void WavSink::Stretch(const float* samples, std::size_t count) {
  if (!h_->sonic) return Put(samples, count);
  if (count > 0 && !sonicWriteFloatToStream(h_->sonic, const_cast<float*>(samples), static_cast<int>(count)))
    throw ESpeechError("Не хватило памяти для изменения темпа (libsonic)");
  const int room = static_cast<int>(h_->stretched.size());
  for (int got; (got = sonicReadFloatFromStream(h_->sonic, h_->stretched.data(), room)) > 0;)
    Put(h_->stretched.data(), static_cast<std::size_t>(got));
}

void WavSink::Take(const std::vector<float>& block, double stretch) {
  // A text broken off may have left a stretcher of another speed behind.
  if (h_->sonic && sonicGetSpeed(h_->sonic) != static_cast<float>(stretch)) {
    sonicDestroyStream(h_->sonic);
    h_->sonic = nullptr;
  }
  // After resampling, where there are fewer samples to search for the pitch.
  if (stretch != 1.0 && !h_->sonic) {
    h_->sonic = sonicCreateStream(sampleRate_, 1);
    if (!h_->sonic) throw ESpeechError("Не удалось создать поток изменения темпа (libsonic)");
    sonicSetSpeed(h_->sonic, static_cast<float>(stretch));
  }
  if (!resampler_) {
    Stretch(block.data(), block.size());
  } else {
    resampler_->Process(block, [this](const float* s, std::size_t n) { Stretch(s, n); });
  }
}

void WavSink::EndText() {
  if (resampler_) resampler_->Finish([this](const float* s, std::size_t n) { Stretch(s, n); });
  if (h_->sonic) {
    sonicFlushStream(h_->sonic);
    Stretch(nullptr, 0);
    sonicDestroyStream(h_->sonic);
    h_->sonic = nullptr;
  }
  Flush();
}

void WavSink::HandOver() {
  if (gathered_.empty()) return;
  writer_.Post([this, block = std::move(gathered_), stretch = stretch_] { Take(block, stretch); });
  handedOver_ = true;
  gathered_ = {};
  gathered_.reserve(kHandOver + 1024);
}

bool WavSink::Write(std::span<const float> samples) {
  if (!h_->file) throw ESpeechError("Файл " + kelvora::Quote(path_) + " уже закрыт");
  clean_ = false;
  gathered_.insert(gathered_.end(), samples.begin(), samples.end());
  if (gathered_.size() >= (handedOver_ ? kHandOver : kFirstHandOver)) HandOver();
  return true;
}

void WavSink::Finish() {
  if (!h_->file) return;
  auto end = [this, block = std::move(gathered_), stretch = stretch_] {
    if (!block.empty()) Take(block, stretch);
    EndText();
  };
  gathered_ = {};
  stretch_ = 1.0;
  if (handedOver_) {
    handedOver_ = false;
    writer_.Post(std::move(end));
    writer_.Wait();
  } else {
    writer_.RunHere(end);
  }
  clean_ = true;
}

void WavSink::Close() {
  if (!h_->file) return;
  try {
    HandOver();
    writer_.Wait();
    if (!h_->pending.empty()) Flush();
  } catch (const ESpeechError&) {
    Discard();
    throw;
  }
  SNDFILE* file = h_->file;
  h_->file = nullptr;
  const int error = sf_error(file);
  const std::string message = error ? sf_error_number(error) : "";
  if (sf_close(file) != 0 || error) {
    Discard();
    throw ESpeechError("Не удалось записать файл " + kelvora::Quote(path_) + ": " + message);
  }
  AsSpeechError([&] { h_->atomic.Commit(); });
}

void WavSink::Discard() noexcept {
  writer_.WaitQuietly();
  gathered_.clear();
  clean_ = false;
  if (h_->file) sf_close(h_->file);
  h_->file = nullptr;
  h_->atomic.Discard();
}

}  // namespace SpeechLib
