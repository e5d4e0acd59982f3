// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A mono PCM WAV file written while the engine speaks: resampled from the
// engine's rate with libsoxr, written with libsndfile, both on a thread of
// their own so the engine never waits for them.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Runs jobs one after another, in the order given, on a second thread; at
// most `depth` wait. Depth 0 runs each job on the caller's thread at once.
// After a job fails the rest are dropped, and every later Post and Wait
// throws that failure until Reset. In a child forked from the process (while
// no job waited: the child has no thread to run those), jobs run in line.
class WriterThread {
 public:
  explicit WriterThread(std::size_t depth);
  ~WriterThread();
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;

  // Blocks while `depth` jobs wait.
  void Post(std::function<void()> job);
  // Returns when every job posted has run.
  void Wait();
  // Waits, then runs `job` on the caller's thread, as if posted.
  void RunHere(const std::function<void()>& job);
  void WaitQuietly() noexcept;
  // Forgets a failure; call only when nothing is waiting.
  void Reset() noexcept;

 private:
  void Loop();
  bool InLine() const;
  std::size_t depth_;
  int owner_;  // the process that started the thread
  std::mutex mutex_;
  std::condition_variable work_;  // the writer waits here
  std::condition_variable done_;  // the caller waits here
  std::deque<std::function<void()>> jobs_;
  int waiting_ = 0;  // callers waiting on done_
  bool idle_ = false;
  bool busy_ = false;
  bool quit_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

class WavSink final : public AudioSink {
 public:
  // Starts the file under a temporary name beside `path`; whatever has that
  // name stays untouched until Close. Throws ESpeechError naming the file.
  // `resampler` (null when the rates match) and `writer` must outlive the
  // sink; they serve one sink at a time.
  WavSink(const std::string& path, WavFormat format, Resampler* resampler, WriterThread& writer);
  // Discards the file if Close was not called; never throws.
  ~WavSink() override;

  // Samples beyond full scale are clipped, never wrapped. Hands the samples
  // to the writer; throws a failure of writing earlier samples.
  bool Write(std::span<const float> samples) override;
  // Stretches the coming text itself, after resampling, where it costs less.
  bool TakeStretch(double speed) override;
  // Pushes out what the resampler still holds and returns when all of the
  // text is in the file, which stays open. Throws any failure of writing.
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
  void HandOver();
  void Take(const std::vector<float>& block, double stretch);
  void EndText();
  void Stretch(const float* samples, std::size_t count);
  void Put(const float* samples, std::size_t count);
  void Flush();
  std::string path_;
  int sampleRate_;
  std::unique_ptr<Handles> h_;
  Resampler* resampler_;
  WriterThread& writer_;
  std::vector<float> gathered_;  // not yet handed to the writer
  double stretch_ = 1.0;         // of the text being written
  bool handedOver_ = false;      // some of the text went to the writer
  bool clean_ = true;
};

}  // namespace SpeechLib
