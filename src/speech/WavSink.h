// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A mono PCM WAV file written while the engine speaks: shaped to the file's
// rate and the speaking rate, and written with libsndfile, by a Writer so
// the engine need not wait for either.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioSink.h"
#include "Shaper.h"
#include "Writer.h"

namespace speech {

struct WavFormat {
  int sampleRate;
  int bits;          // 8 (unsigned), 16 or 24 (signed)
  int channels = 1;  // 2: the same sound on both
};

class WavSink final : public AudioSink {
 public:
  // Starts the file under a temporary name beside `path`; whatever has that
  // name stays untouched until Close. Throws a world error naming the file.
  // `shaper` (null: the samples come at the file's rate, already shaped) and
  // `writer` must outlive the sink and serve one sink at a time.
  WavSink(const std::string& path, WavFormat format, Shaper* shaper, Writer& writer);
  // Discards the file if Close was not called; never throws.
  ~WavSink() override;

  void Begin(int rate, double speed) override;
  // Samples beyond full scale are clipped, never wrapped. Hands the samples
  // to the writer; throws a failure of writing earlier samples.
  bool Write(std::span<const float> samples) override;
  // Returns when all of the text is written, or held for the file, which
  // stays open. Throws any failure of writing so far; one of reaching the
  // disk may come only from Close.
  void Finish() override;
  // Completes the WAV file and puts it under its name. Throws if the header
  // or the data could not be written; then nothing is left under the name
  // but what was there before.
  void Close();
  // Drops the file: whatever had its name before stays as it was.
  void Discard() noexcept;
  // Samples in the file so far.
  std::int64_t Frames() const;

 private:
  struct Handles;
  void HandOver();
  struct TextStart {
    int rate;
    double speed;
  };
  void Take(const std::vector<float>& block, std::optional<TextStart> begin);
  void Put(const float* samples, std::size_t count);
  void Flush();
  std::string path_;
  std::unique_ptr<Handles> h_;
  Shaper* shaper_;
  Writer& writer_;
  std::vector<float> gathered_;        // not yet handed to the writer
  std::optional<TextStart> begun_;     // a text began and the writer does not know yet
  bool handedOver_ = false;            // some of the text went to the writer
};

}  // namespace speech
