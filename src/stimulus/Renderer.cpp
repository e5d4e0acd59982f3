// SPDX-License-Identifier: GPL-3.0-or-later
#include "Renderer.h"

#include "Render.h"
#include "Speaking.h"
#include "Text.h"

namespace stimulus {

Renderer::Renderer(const Settings& settings) : settings_(settings) {
  voice_.Voice(settings.voice);
  voice_.Rate(settings.rate);
  voice_.Volume(settings.volume);
  out_.Format().Type(settings.format.code);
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
  voice_.Speak(text::Utf8ToUtf16(text), *memory_);
  std::vector<float>& samples = memory_->Samples();
  report.level = loudness::Measure(samples, memory_->Rate());
  report.gain = loudness::GainFor(report.level, *settings_.loudnessLufs, settings_.format.bits);
  loudness::ApplyGain(samples, report.gain.db);
  report.level.lufs += report.gain.db;
  report.level.peakDbfs += report.gain.db;

  SpeechLib::WavSink file(path, {settings_.format.sampleRate, settings_.format.bits}, nullptr, *inLine_);
  file.Write(samples);
  file.Finish();
  file.Close();
  return report;
}

}  // namespace stimulus
