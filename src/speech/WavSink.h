#pragma once
// A mono PCM WAV file written while the engine speaks: resampled from the
// engine's rate with libsoxr, written with libsndfile.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AudioSink.h"

namespace SpeechLib {

struct WavFormat {
  int sampleRate;
  int bits;  // 16 (signed) or 8 (unsigned)
};

// High-quality resampling whose stream is never ended: ending and restarting
// libsoxr costs more than resampling a short word, so one resampler serves
// file after file and each text is closed off by padding it with silence.
class Resampler {
 public:
  using Output = std::function<void(const float*, std::size_t)>;
  // Throws ESpeechError with libsoxr's description.
  Resampler(int inputRate, int outputRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  int OutputRate() const { return outputRate_; }
  void Process(std::span<const float> in, const Output& out);
  // Completes the text: exactly as many samples come out as its length at
  // the output rate calls for. The next text starts from here.
  void Finish(const Output& out);

 private:
  struct Handle;
  std::unique_ptr<Handle> h_;
  int inputRate_, outputRate_;
  std::int64_t in_ = 0, out_ = 0;
};

class WavSink final : public AudioSink {
 public:
  // Starts the file under a temporary name beside `path`; whatever has that
  // name stays untouched until Close. Throws ESpeechError naming the file.
  // `resampler` (null when the rates match) must outlive the sink.
  WavSink(const std::string& path, WavFormat format, Resampler* resampler);
  // Discards the file if Close was not called; never throws.
  ~WavSink() override;

  // Samples beyond full scale are clipped, never wrapped.
  bool Write(std::span<const float> samples) override;
  // Pushes out what the resampler still holds; the file stays open.
  void Finish() override;
  // Completes the WAV file and puts it under its name. Throws if the header
  // or the data could not be written; then nothing is left under the name
  // but what was there before.
  void Close();
  // Drops the file: whatever had its name before stays as it was.
  void Discard() noexcept;
  // Every text was finished and nothing failed, so the resampler holds
  // nothing of this file.
  bool Clean() const { return clean_; }

 private:
  struct Handles;
  void Put(const float* samples, std::size_t count);
  void Flush();
  std::string path_;
  std::unique_ptr<Handles> h_;
  Resampler* resampler_;
  bool clean_ = true;
};

}  // namespace SpeechLib
