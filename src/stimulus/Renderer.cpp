// SPDX-License-Identifier: GPL-3.0-or-later
#include "Renderer.h"

#include "Render.h"
#include "Speaking.h"
#include "Error.h"
#include "Text.h"

namespace stimulus {

Renderer::Renderer(const Settings& settings) : settings_(settings) {
  voice_.Voice(settings.voice);
  voice_.Rate(settings.rate);
  voice_.Volume(settings.volume);
  out_.Format().Type(settings.format.code);
  // The memory sink and the in-line writer exist only with a loudness target; Render and Queue
  // check the same setting before they use them.
  if (settings.loudnessLufs) {
    memory_ = std::make_unique<SpeechLib::MemorySink>(SpeechLib::TSpVoice::SampleRate(), settings.format.sampleRate);
    inLine_ = std::make_unique<SpeechLib::WriterThread>(0);
  }
}

Renderer::~Renderer() = default;

FileReport Renderer::Render(const std::string& text, const std::string& path, bool measure) {
  FileReport report;
  if (!settings_.loudnessLufs) {
    render::RenderToFile(out_, voice_, path, [&] { speaking::SpeakText(voice_, text); });
    if (measure) report.level = loudness::MeasureFile(path);
    return report;
  }
  memory_->Clear();
  // The whole text is held in memory, because its gain depends on the loudness of all of it.
  voice_.Speak(text::Utf8ToUtf16(text), *memory_);
  std::vector<float>& samples = memory_->Samples();
  report.level = loudness::Measure(samples, memory_->Rate());
  report.gain = loudness::GainFor(report.level, *settings_.loudnessLufs, settings_.format.bits);
  loudness::ApplyGain(samples, report.gain.db);
  // The reported levels are shifted by the gain so that they describe the file: a gain of +3 dB
  // turns a measured -26 LUFS into -23.
  report.level.lufs += report.gain.db;
  report.level.peakDbfs += report.gain.db;

  // The shaper is null because the memory sink already gives samples at the file's rate; if Close
  // is not reached, the sink's destructor discards the file.
  SpeechLib::WavSink file(path, {settings_.format.sampleRate, settings_.format.bits}, nullptr, *inLine_);
  file.Write(samples);
  file.Finish();
  file.Close();
  return report;
}

void Renderer::Queue(std::size_t item, const std::string& text, const std::string& path, bool measure) {
  if (settings_.loudnessLufs) {
    try {
      FileReport report = Render(text, path, measure);
      const std::lock_guard lock(mutex_);
      done_.emplace_back(item, report);
    } catch (const kelvora::Stopped&) {
      throw;
    } catch (...) {
      failed_ = item;
      throw;
    }
    return;
  }
  if (!queue_) queue_ = std::make_unique<SpeechLib::WavQueue>(settings_.format.code);
  // Runs once the queue has written the file: it measures the file if asked and records the report
  // under mutex_ for TakeDone.
  queue_->Add(voice_, text::Utf8ToUtf16(text), path, item, [this, item, path, measure] {
    FileReport report;
    if (measure) report.level = loudness::MeasureFile(path);
    const std::lock_guard lock(mutex_);
    done_.emplace_back(item, report);
  });
}

std::vector<std::pair<std::size_t, FileReport>> Renderer::TakeDone() {
  const std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void Renderer::Wait() {
  if (queue_) queue_->Wait();
}

std::optional<std::size_t> Renderer::FailedItem() const {
  // A failure on the caller's thread is named before the queue's.
  if (failed_) return failed_;
  return queue_ ? queue_->FailedTag() : std::nullopt;
}

}  // namespace stimulus
