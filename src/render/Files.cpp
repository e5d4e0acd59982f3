// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include "Error.h"
#include "MemorySink.h"
#include "Text.h"
#include "TextGrid.h"
#include "Tiers.h"
#include "WavQueue.h"
#include "WavSink.h"

namespace render {
namespace {

// Hand-overs of samples (2,048 each, about 0.1 s) the engine may run ahead of the disk.
constexpr std::size_t kWriterDepth = 64;

// Channels come from the settings; rate and bits come from the chosen format.
speech::WavFormat WavFormatOf(const FileSettings& s) { return {s.format.sampleRate, s.format.bits, s.channels}; }

// The stress of every word is found only when something will show it.
engines::Text TextFor(const std::string& text, const FileSettings& settings) {
  engines::Text t = TextOf(text);
  // Stress is asked of the engine only when a TextGrid or a measurement will use it.
  t.stressInMarks = settings.textgrid || settings.measure;
  return t;
}

// A text's TextGrid beside its file, times in the file's own samples.
void WriteTextGrid(const std::string& wavPath, const speech::TextTiming& t, const FileSettings& settings) {
  if (!settings.textgrid) return;
  timing::SampleMap map;
  // An engineRate of 0 falls back to the file's own rate.
  map.inRate = t.engineRate ? t.engineRate : settings.format.sampleRate;
  map.outRate = settings.format.sampleRate;
  map.speed = t.speed;
  map.frames = t.fileSamples;
  map.engineLength = t.engineSamples;
  map.stretchedLength = t.fileSamples;
  // A text that produced no samples gets no TextGrid file.
  if (t.fileSamples == 0) return;  // nothing to time: Praat holds no grid of no duration
  timing::WriteTextGrid(TextGridPathOf(wavPath), timing::BuildTextGrid(t.marks, t.engineSamples, map));
}

}  // namespace

std::string TextGridPathOf(const std::string& wavPath) {
  // Only a lower-case ".wav" is stripped: "a.wav" gives "a.TextGrid", while "a.WAV" gives
  // "a.WAV.TextGrid".
  const std::string stem = wavPath.ends_with(".wav") ? wavPath.substr(0, wavPath.size() - 4) : wavPath;
  return stem + ".TextGrid";
}

// A Word mark arms a space, except before the first word, when ipa is still empty. The space goes
// in before the next labelled mark. Marks Word, "d", Word, "a" (stressed) give "d ˈa".
std::string IpaOf(const speech::TextTiming& timing) {
  std::string ipa;
  bool wordStarts = false;
  for (const engines::Mark& m : timing.marks) {
    if (m.kind == engines::Mark::Kind::Word) {
      wordStarts = !ipa.empty();
      continue;
    }
    // Unlabelled marks leave the armed space waiting for the next labelled one.
    if (m.label.empty()) continue;
    if (wordStarts) ipa += ' ';
    wordStarts = false;
    if (m.stressed) ipa += "ˈ";
    ipa += m.label;
  }
  return ipa;
}

// Counts vowel phones of the first word only; the second Word mark ends the search. Unstressed
// then stressed vowel gives 2.
int StressOf(const speech::TextTiming& timing) {
  int words = 0, vowels = 0;
  for (const engines::Mark& m : timing.marks) {
    if (m.kind == engines::Mark::Kind::Word && ++words > 1) break;
    if (m.kind != engines::Mark::Kind::Phone || !engines::IsVowelLabel(m.label)) continue;
    ++vowels;
    if (m.stressed) return vowels;
  }
  return 0;
}

// Without a loudness target the speech streams into the file; with one it
// gathers in memory until Close has measured and levelled it.
struct FileWriter::Parts {
  speech::TextTiming timing;  // of the last text
  speech::Shaper shaper;
  std::unique_ptr<speech::Writer> writer;
  std::unique_ptr<speech::WavSink> file;
  std::unique_ptr<speech::MemorySink> memory;
  explicit Parts(int rate) : shaper(rate) {}
};

FileWriter::FileWriter(const std::string& path, const FileSettings& settings)
    : path_(path), settings_(settings), p_(std::make_unique<Parts>(settings.format.sampleRate)) {
  // With a loudness target, samples pass through the shaper into memory, and the file gets them
  // later, already shaped, without one. Otherwise the file shapes them itself and a writer thread
  // writes them while speech goes on.
  if (settings.loudnessLufs) {
    p_->writer = std::make_unique<speech::InLineWriter>();
    p_->memory = std::make_unique<speech::MemorySink>(p_->shaper);
    p_->file = std::make_unique<speech::WavSink>(path, WavFormatOf(settings), nullptr, *p_->writer);
  } else {
    p_->writer = std::make_unique<speech::WriterThread>(kWriterDepth);
    p_->file = std::make_unique<speech::WavSink>(path, WavFormatOf(settings), &p_->shaper, *p_->writer);
  }
}

FileWriter::~FileWriter() { Discard(); }

void FileWriter::Speak(const std::string& text, const Speech& speech, const std::atomic<bool>& stop) {
  if (stop) throw kelvora::Stopped();
  const speech::Voicing voicing = VoicingOf(speech);
  // Only one sink is active; Speak, Close and the sample count all pick it the same way.
  speech::AudioSink& sink = p_->memory ? static_cast<speech::AudioSink&>(*p_->memory) : *p_->file;
  speech::TimingRecorder recorder(sink);
  // The count before speaking makes fileSamples cover only this text when Speak is called more
  // than once.
  const std::int64_t before = p_->memory ? static_cast<std::int64_t>(p_->memory->Samples().size()) : p_->file->Frames();
  if (!speech::Speak(voicing, TextFor(text, settings_), recorder, stop)) throw kelvora::Stopped();
  p_->timing = std::move(recorder.Recorded());
  p_->timing.fileSamples =
      (p_->memory ? static_cast<std::int64_t>(p_->memory->Samples().size()) : p_->file->Frames()) - before;
}

FileReport FileWriter::Close() {
  FileReport report;
  // The whole text is measured, the gain is applied to the samples, and the reported level is
  // shifted by that gain instead of being measured again.
  if (p_->memory) {
    std::vector<float>& samples = p_->memory->Samples();
    report.level = loudness::Measure(samples, settings_.format.sampleRate, settings_.channels);
    report.gain = loudness::GainFor(report.level, *settings_.loudnessLufs, settings_.format.bits);
    loudness::ApplyGain(samples, report.gain.db);
    report.level.lufs += report.gain.db;
    report.level.peakDbfs += report.gain.db;
    p_->file->Write(samples);
    p_->file->Finish();
  }
  p_->file->Close();
  // Streamed files are measured by reading back the closed file.
  if (settings_.measure && !p_->memory) report.level = loudness::MeasureFile(path_);
  report.timing = std::move(p_->timing);
  WriteTextGrid(path_, report.timing, settings_);
  return report;
}

void FileWriter::Discard() noexcept {
  if (p_->file) p_->file->Discard();
}

FileReport RenderFile(const std::string& text, const std::string& path, const Speech& speech,
                      const FileSettings& settings, const std::atomic<bool>& stop) {
  FileWriter file(path, settings);
  file.Speak(text, speech, stop);
  return file.Close();
}

struct FileQueue::Parts {
  speech::Voicing voicing;
  mutable std::mutex mutex;
  std::vector<std::pair<std::size_t, FileReport>> done;  // under mutex
  std::optional<std::size_t> failed;                     // failed on the caller's thread
  std::unique_ptr<speech::WavQueue> queue;               // last: its thread reports into the above
};

FileQueue::FileQueue(const Speech& speech, const FileSettings& settings, const std::atomic<bool>& stop)
    : speech_(speech), settings_(settings), stop_(stop), p_(std::make_unique<Parts>()) {
  // VoicingOf checks the voice, rate and volume here, so bad settings throw before any file is
  // added.
  p_->voicing = VoicingOf(speech);
  // Levelled speech is all there when its file is started: nothing to overlap.
  if (!settings.loudnessLufs) p_->queue = std::make_unique<speech::WavQueue>(WavFormatOf(settings));
}

FileQueue::~FileQueue() = default;

void FileQueue::Add(std::size_t item, const std::string& text, const std::string& path) {
  // Without a queue (loudness levelling), each file is rendered on the caller's thread. A failure
  // records its item in failed, while a stop is rethrown without marking one.
  if (!p_->queue) {
    try {
      FileReport report = RenderFile(text, path, speech_, settings_, stop_);
      const std::lock_guard lock(p_->mutex);
      p_->done.emplace_back(item, report);
    } catch (const kelvora::Stopped&) {
      throw;
    } catch (...) {
      p_->failed = item;
      throw;
    }
    return;
  }
  // The callback runs on the queue's thread once the file is written, hence the lock around done.
  p_->queue->Add(p_->voicing, TextFor(text, settings_), path, item, stop_, [this, item, path](const speech::TextTiming& t) {
    FileReport report;
    if (settings_.measure) report.level = loudness::MeasureFile(path);
    report.timing = t;
    WriteTextGrid(path, t, settings_);
    const std::lock_guard lock(p_->mutex);
    p_->done.emplace_back(item, report);
  });
}

std::vector<std::pair<std::size_t, FileReport>> FileQueue::TakeDone() {
  const std::lock_guard lock(p_->mutex);
  // Hands over the reports and leaves done empty for the next call.
  return std::exchange(p_->done, {});
}

void FileQueue::Wait() {
  if (p_->queue) p_->queue->Wait();
}

std::optional<std::size_t> FileQueue::FailedItem() const {
  // A failure on the caller's thread is reported before the queue's.
  if (p_->failed) return p_->failed;
  return p_->queue ? p_->queue->FailedTag() : std::nullopt;
}

}  // namespace render
