// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavQueue.h"

#include <mutex>
#include <utility>
#include <vector>

#include "Error.h"

namespace speech {
namespace {

// About 20 s at the engine's rate; with kDepth files waiting, at most a few
// megabytes of speech wait in memory.
constexpr std::size_t kHeldSamples = 441000;
constexpr std::size_t kDepth = 4;

// Buffers kept for reuse, and the largest kept: about 5 s at the engine's
// rate, so long texts leave no megabytes behind.
constexpr std::size_t kSpares = kDepth + 1;
constexpr std::size_t kSpareSamples = 110250;

// A text's samples in the engine's own pieces: one buffer, and where each piece ends.
struct Pieces {
  std::vector<float> samples;
  std::vector<std::size_t> ends;
};

}  // namespace

struct WavQueue::State {
  WavFormat format{};
  mutable std::mutex mutex;
  std::optional<std::size_t> failedTag;  // under mutex
  std::unique_ptr<Shaper> shaper;        // on the queue's thread, or while it is idle
  std::vector<Pieces> spare;             // under mutex
  InLineWriter inLine;                   // a held file is written where its job runs
  WriterThread thread{kDepth};           // last: joined before the rest goes

  void Failed(std::size_t tag) {
    const std::lock_guard lock(mutex);
    if (!failedTag) failedTag = tag;
  }

  // Buffers come back once their text is written: fresh ones for every short
  // line, freed on the writer's thread, cost the speaking thread the
  // allocator's locks and page faults, about 1% of a batch of short words.
  Pieces TakeBuffers() {
    const std::lock_guard lock(mutex);
    if (spare.empty()) return {};
    Pieces p = std::move(spare.back());
    spare.pop_back();
    return p;
  }
  void GiveBack(Pieces p) {
    p.samples.clear();
    p.ends.clear();
    const std::lock_guard lock(mutex);
    if (spare.size() < kSpares && p.samples.capacity() <= kSpareSamples) spare.push_back(std::move(p));
  }

  Shaper& TheShaper() {
    if (!shaper) shaper = std::make_unique<Shaper>(format.sampleRate);
    return *shaper;
  }
};

// A text as the engine speaks it: held in memory, in the engine's own pieces,
// so that writing it later hands the file the very same blocks; past
// kHeldSamples it goes into its file as it comes instead.
class WavQueue::Held final : public AudioSink {
 public:
  Held(State& s, std::string path) : s_(s), path_(std::move(path)), pieces_(s.TakeBuffers()) {}

  void Begin(int rate, double speed) override {
    rate_ = rate;
    speed_ = speed;
    timing_.engineRate = rate;
    timing_.speed = speed;
  }
  void Timing(const engines::Mark& mark) override { timing_.marks.push_back(mark); }
  bool Write(std::span<const float> samples) override {
    timing_.engineSamples += static_cast<std::int64_t>(samples.size());
    if (file_) return file_->Write(samples);
    pieces_.samples.insert(pieces_.samples.end(), samples.begin(), samples.end());
    pieces_.ends.push_back(pieces_.samples.size());
    if (pieces_.samples.size() > kHeldSamples) Spill();
    return true;
  }
  void Finish() override {
    if (file_) file_->Finish();
  }

  // On the queue's thread.
  void WriteOut() {
    WavSink file(path_, s_.format, &s_.TheShaper(), s_.inLine);
    if (rate_) Replay(file);
    file.Finish();
    file.Close();
    timing_.fileSamples = file.Frames();
  }
  // After the streamed file is closed.
  void Streamed(std::int64_t frames) { timing_.fileSamples = frames; }

  WavSink* Streamed() { return file_.get(); }
  const TextTiming& Recorded() const { return timing_; }

 private:
  void Replay(AudioSink& into) {
    into.Begin(rate_, speed_);
    std::size_t from = 0;
    for (const std::size_t end : pieces_.ends) {
      into.Write(std::span<const float>(pieces_.samples).subspan(from, end - from));
      from = end;
    }
    s_.GiveBack(std::exchange(pieces_, {}));
  }
  // Too long to hold: once the files before it are done, it streams.
  void Spill() {
    s_.thread.Wait();
    file_ = std::make_unique<WavSink>(path_, s_.format, &s_.TheShaper(), s_.thread);
    Replay(*file_);
  }

  State& s_;
  std::string path_;
  Pieces pieces_;
  int rate_ = 0;  // 0 until the text began: an empty text makes an empty file
  double speed_ = 1.0;
  TextTiming timing_;
  std::unique_ptr<WavSink> file_;
};

WavQueue::WavQueue(WavFormat format) : s_(std::make_unique<State>()) { s_->format = format; }

WavQueue::~WavQueue() { s_->thread.WaitQuietly(); }

void WavQueue::Add(const Voicing& voicing, const engines::Text& text, const std::string& path, std::size_t tag,
                   const std::atomic<bool>& stop, std::function<void(const TextTiming&)> written) {
  State& s = *s_;
  auto held = std::make_shared<Held>(s, path);
  // A failure of `written` is its file's too.
  const auto tagged = [&s, tag](std::function<void()> then) {
    return [&s, tag, then = std::move(then)] {
      try {
        then();
      } catch (...) {
        s.Failed(tag);
        throw;
      }
    };
  };
  try {
    if (!Speak(voicing, text, *held, stop)) throw kelvora::Stopped();
    if (WavSink* file = held->Streamed()) {
      file->Close();
      held->Streamed(file->Frames());
      // The timing goes, not the file: its sink must end on this thread, not the queue's.
      if (written) s.thread.Post(tagged([timing = held->Recorded(), written = std::move(written)] { written(timing); }));
      return;
    }
  } catch (const kelvora::Stopped&) {
    // Streaming began only once the files before were done: a failure
    // stored since was this file's, which is dropped anyway.
    if (WavSink* file = held->Streamed()) {
      file->Discard();
      s.thread.Reset();
    }
    throw;
  } catch (...) {
    const bool streamed = held->Streamed() != nullptr;
    if (streamed) held->Streamed()->Discard();
    // The files before are told first, each with its own tag.
    if (!streamed) s.thread.Wait();
    s.Failed(tag);
    throw;
  }
  s.thread.Post(tagged([held, written = std::move(written)] {
    held->WriteOut();
    if (written) written(held->Recorded());
  }));
}

void WavQueue::Wait() { s_->thread.Wait(); }

std::optional<std::size_t> WavQueue::FailedTag() const {
  const std::lock_guard lock(s_->mutex);
  return s_->failedTag;
}

}  // namespace speech
