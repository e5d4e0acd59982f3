#include "WavSink.h"

#include <sndfile.h>
#include <soxr.h>

#include <vector>

#include "SpeechError.h"

namespace SpeechLib {

struct WavSink::Handles {
  SNDFILE* file = nullptr;
  soxr_t resampler = nullptr;
  std::vector<float> out;
  ~Handles() {
    if (resampler) soxr_delete(resampler);
    if (file) sf_close(file);
  }
};

WavSink::WavSink(const std::string& path, WavFormat format, int inputRate)
    : path_(path), h_(std::make_unique<Handles>()) {
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  h_->file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!h_->file)
    throw ESpeechError("Не удалось создать файл «" + path + "»: " + sf_strerror(nullptr));
  sf_command(h_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

  if (format.sampleRate != inputRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    h_->resampler = soxr_create(inputRate, format.sampleRate, 1, &error, &io, &quality, nullptr);
    if (error) throw ESpeechError(std::string("Не удалось создать передискретизатор (libsoxr): ") + error);
    h_->out.resize(8192);
  }
}

WavSink::~WavSink() = default;

void WavSink::Put(const float* samples, std::size_t count) {
  const auto written = sf_writef_float(h_->file, samples, static_cast<sf_count_t>(count));
  if (written != static_cast<sf_count_t>(count))
    throw ESpeechError("Не удалось записать в файл «" + path_ + "»: " + sf_strerror(h_->file));
}

bool WavSink::Write(std::span<const float> samples) {
  if (!h_->file) throw ESpeechError("Файл «" + path_ + "» уже закрыт");
  if (!h_->resampler) {
    Put(samples.data(), samples.size());
    return true;
  }
  const float* in = samples.data();
  std::size_t left = samples.size();
  while (left > 0) {
    std::size_t used = 0, made = 0;
    if (const soxr_error_t e = soxr_process(h_->resampler, in, left, &used, h_->out.data(),
                                            h_->out.size(), &made))
      throw ESpeechError(std::string("Ошибка передискретизации (libsoxr): ") + e);
    Put(h_->out.data(), made);
    in += used;
    left -= used;
  }
  return true;
}

void WavSink::Finish() {
  if (!h_->file || !h_->resampler) return;
  for (;;) {
    std::size_t made = 0;
    if (const soxr_error_t e =
            soxr_process(h_->resampler, nullptr, 0, nullptr, h_->out.data(), h_->out.size(), &made))
      throw ESpeechError(std::string("Ошибка передискретизации (libsoxr): ") + e);
    if (made == 0) break;
    Put(h_->out.data(), made);
  }
  // A later text must start with a clean resampler, not the tail of this one.
  soxr_clear(h_->resampler);
}

void WavSink::Close() {
  if (!h_->file) return;
  sf_write_sync(h_->file);
  SNDFILE* file = h_->file;
  h_->file = nullptr;
  const int error = sf_error(file);
  const std::string message = error ? sf_error_number(error) : "";
  if (sf_close(file) != 0 || error)
    throw ESpeechError("Не удалось записать файл «" + path_ + "»: " + message);
}

}  // namespace SpeechLib
