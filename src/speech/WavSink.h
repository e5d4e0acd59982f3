#pragma once
// A mono PCM WAV file written while the engine speaks: resampled from the
// engine's rate with libsoxr, written with libsndfile.

#include <memory>
#include <string>

#include "AudioSink.h"

namespace SpeechLib {

struct WavFormat {
  int sampleRate;
  int bits;  // 16 (signed) or 8 (unsigned)
};

class WavSink final : public AudioSink {
 public:
  // Creates the file, or empties it if it exists. Throws ESpeechError naming
  // the file with libsndfile's description.
  WavSink(const std::string& path, WavFormat format, int inputRate);
  // Closes the file if Close was not called; never throws.
  ~WavSink() override;

  // Samples beyond full scale are clipped, never wrapped.
  bool Write(std::span<const float> samples) override;
  // Pushes out what the resampler still holds; the file stays open.
  void Finish() override;
  // Leaves a complete WAV file on disk. Throws if the header or the data
  // could not be written, after closing the file all the same.
  void Close();

  const std::string& Path() const { return path_; }

 private:
  struct Handles;
  void Put(const float* samples, std::size_t count);
  std::string path_;
  std::unique_ptr<Handles> h_;
};

}  // namespace SpeechLib
