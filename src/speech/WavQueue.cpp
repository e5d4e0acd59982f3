// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavQueue.h"

#include <mutex>
#include <vector>

#include "AudioFormats.h"
#include "Engine.h"
#include "SpeechError.h"
#include "SpeechLib_TLB.h"
#include "WavSink.h"

namespace SpeechLib {
namespace {

// About 20 s at the engine's rate; with kDepth files waiting, at most a few
// megabytes of speech wait in memory.
constexpr std::size_t kHeldSamples = 441000;
constexpr std::size_t kDepth = 4;

}  // namespace

struct WavQueue::State {
  WavFormat format{};
  mutable std::mutex mutex;
  std::optional<std::size_t> failedTag;  // under mutex
  std::unique_ptr<Resampler> resampler;  // used on the queue's thread, or while it is idle
  WriterThread inLine{0};                // a held file is written where its job runs
  WriterThread thread{kDepth};           // last: joined before the rest goes

  void Failed(std::size_t tag) {
    const std::lock_guard lock(mutex);
    if (!failedTag) failedTag = tag;
  }

  Resampler* ResamplerNow() {
    const int engineRate = Engine::Get().SampleRate();
    if (format.sampleRate == engineRate) return nullptr;
    if (!resampler) resampler = std::make_unique<Resampler>(engineRate, format.sampleRate);
    return resampler.get();
  }
};

// A text as the engine speaks it: held in memory, in the engine's own pieces,
// so that writing it later hands the file the very same blocks; past
// kHeldSamples it goes into its file as it comes instead.
class WavQueue::Held final : public AudioSink {
 public:
  Held(State& s, std::string path) : s_(s), path_(std::move(path)) {}

  bool Write(std::span<const float> samples) override {
    if (file_) return file_->Write(samples);
    pieces_.emplace_back(samples.begin(), samples.end());
    count_ += samples.size();
    if (count_ > kHeldSamples) Spill();
    return true;
  }
  bool TakeStretch(double speed) override {
    stretch_ = speed;
    return true;
  }
  void Finish() override {
    if (file_) file_->Finish();
  }

  // On the queue's thread.
  void WriteOut() {
    WavSink file(path_, s_.format, s_.ResamplerNow(), s_.inLine);
    Replay(file);
    file.Finish();
    file.Close();
  }

  WavSink* Streamed() { return file_.get(); }

 private:
  void Replay(AudioSink& into) {
    into.TakeStretch(stretch_);
    for (const auto& piece : pieces_) into.Write(piece);
    pieces_.clear();
  }
  // Too long to hold: once the files before it are done, it streams.
  void Spill() {
    s_.thread.Wait();
    file_ = std::make_unique<WavSink>(path_, s_.format, s_.ResamplerNow(), s_.thread);
    Replay(*file_);
  }

  State& s_;
  std::string path_;
  std::vector<std::vector<float>> pieces_;
  std::size_t count_ = 0;
  double stretch_ = 1.0;
  std::unique_ptr<WavSink> file_;
};

WavQueue::WavQueue(int formatCode) : s_(std::make_unique<State>()) {
  const AudioFormat* f = FindAudioFormat(formatCode);
  if (!f)
    throw ESpeechError("Формат звука с кодом " + std::to_string(formatCode) + " не поддерживается",
                       kelvora::Fault::Input);
  s_->format = {f->sampleRate, f->bits};
}

WavQueue::~WavQueue() { s_->thread.WaitQuietly(); }

void WavQueue::Add(TSpVoice& voice, std::u16string_view text, const std::string& path, std::size_t tag,
                   std::function<void()> written) {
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
  // A text broken off while streaming left part of itself in the resampler.
  const auto abandon = [&] {
    if (WavSink* file = held->Streamed()) {
      file->Discard();
      s.resampler.reset();
    }
  };
  try {
    voice.Speak(text, *held);
    if (WavSink* file = held->Streamed()) {
      file->Close();
      if (written) s.thread.Post(tagged(std::move(written)));
      return;
    }
  } catch (const kelvora::Stopped&) {
    // Streaming began only once the files before were done: a failure
    // stored since was this file's, which is dropped anyway.
    if (held->Streamed()) {
      abandon();
      s.thread.Reset();
    }
    throw;
  } catch (...) {
    const bool streamed = held->Streamed() != nullptr;
    abandon();
    // The files before are told first, each with its own tag.
    if (!streamed) s.thread.Wait();
    s.Failed(tag);
    throw;
  }
  s.thread.Post(tagged([&s, held, written = std::move(written)] {
    try {
      held->WriteOut();
    } catch (...) {
      s.resampler.reset();
      throw;
    }
    if (written) written();
  }));
}

void WavQueue::Wait() { s_->thread.Wait(); }

std::optional<std::size_t> WavQueue::FailedTag() const {
  const std::lock_guard lock(s_->mutex);
  return s_->failedTag;
}

}  // namespace SpeechLib
