#include "WavSink.h"

#include <sndfile.h>
#include <soxr.h>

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

// Samples gather here so the file is written in large blocks, not one system
// call per chunk of speech.
constexpr std::size_t kBlock = 16384;

struct WavSink::Handles {
  explicit Handles(const std::string& path) : atomic(path) {}
  files::AtomicFile atomic;
  SNDFILE* file = nullptr;
  std::vector<float> pending;
  ~Handles() {
    if (file) sf_close(file);
  }
};

WavSink::WavSink(const std::string& path, WavFormat format, Resampler* resampler)
    : path_(path),
      h_(AsSpeechError([&] { return std::make_unique<Handles>(path); })),
      resampler_(resampler) {
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  h_->file = sf_open_fd(h_->atomic.fd(), SFM_WRITE, &info, SF_FALSE);
  if (!h_->file)
    throw ESpeechError("Не удалось создать файл " + kelvora::Quote(path) + ": " + sf_strerror(nullptr));
  sf_command(h_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavSink::~WavSink() = default;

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

bool WavSink::Write(std::span<const float> samples) {
  if (!h_->file) throw ESpeechError("Файл " + kelvora::Quote(path_) + " уже закрыт");
  clean_ = false;
  if (!resampler_) {
    Put(samples.data(), samples.size());
  } else {
    resampler_->Process(samples, [this](const float* s, std::size_t n) { Put(s, n); });
  }
  return true;
}

void WavSink::Finish() {
  if (!h_->file) return;
  if (resampler_) resampler_->Finish([this](const float* s, std::size_t n) { Put(s, n); });
  Flush();
  clean_ = true;
}

void WavSink::Close() {
  if (!h_->file) return;
  try {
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
  clean_ = false;
  if (h_->file) sf_close(h_->file);
  h_->file = nullptr;
  h_->atomic.Discard();
}

}  // namespace SpeechLib
