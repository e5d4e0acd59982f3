// SPDX-License-Identifier: GPL-3.0-or-later
// Writing WAV files on a second thread: the same samples as writing them in
// line, and every failure still reported by the Speak or Close it belongs to.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine.h"
#include "Errors.h"
#include "RateScale.h"
#include "SpeechLib_TLB.h"
#include "Text.h"
#include "Wav.h"
#include "WavSink.h"

using namespace SpeechLib;
using testsupport::ReadFile;
using testsupport::ReadWav;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kLong = [] {
  std::string s;
  for (int i = 0; i < 6; ++i) s += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
  return s;
}();

// Keeps the engine's pieces exactly as they came, to hand them on again.
class Recording final : public AudioSink {
 public:
  bool Write(std::span<const float> s) override {
    pieces.back().emplace_back(s.begin(), s.end());
    return true;
  }
  void Finish() override {}
  std::vector<std::vector<std::vector<float>>> pieces;  // per text
};

std::string WriteThrough(const Recording& texts, const std::string& path, WavFormat format, std::size_t depth) {
  WriterThread writer(depth);
  std::unique_ptr<Resampler> resampler;
  if (format.sampleRate != Engine::Get().SampleRate())
    resampler = std::make_unique<Resampler>(Engine::Get().SampleRate(), format.sampleRate);
  WavSink sink(path, format, resampler.get(), writer);
  // Time-stretched on the writer's side too, slower and faster.
  const double speeds[] = {1.0, 0.5, 1.7};
  for (std::size_t i = 0; i < texts.pieces.size(); ++i) {
    EXPECT_TRUE(sink.TakeStretch(speeds[i % 3]));
    for (const auto& piece : texts.pieces[i]) sink.Write(piece);
    sink.Finish();
  }
  sink.Close();
  return ReadFile(path);
}

TEST(Pipeline, WritesTheSameFileAsWritingInLine) {
  Engine& engine = Engine::Get();
  Recording texts;
  for (const std::string& t : {std::string("да"), kLong, std::string("электрификация")}) {
    texts.pieces.emplace_back();
    engine.Synthesize(t, engine.Voices()[1]->id, SpeedForRate(0), 1.0f, texts);
  }
  TempDir dir;
  const std::vector<WavFormat> formats = {{16000, 16}, {11025, 8}, {engine.SampleRate(), 16}};
  for (const WavFormat format : formats) {
    SCOPED_TRACE(format.sampleRate);
    const std::string inLine = WriteThrough(texts, dir / "inline.wav", format, 0);
    ASSERT_GT(ReadWav(dir / "inline.wav").Seconds(), 10.0);
    // A queue of two keeps the engine waiting on the writer most of the time.
    for (const std::size_t depth : {2u, 64u})
      EXPECT_EQ(WriteThrough(texts, dir / "queued.wav", format, depth), inLine) << depth;
  }
}

std::u16string U16(const std::string& s) { return text::Utf8ToUtf16(s); }

using testsupport::ThrowsErrorNaming;
constexpr auto kWorld = kelvora::Fault::World;

TEST(Pipeline, AFullDiskFailsTheSpeakThatFilledItAndTheNextFileWorks) {
  TempDir dir;
  TSpVoice voice;
  TSpFileStream out;
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 48 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  out.Open(U16(dir / "full.wav"));
  voice.AudioOutputStream(out.DefaultInterface());
  EXPECT_TRUE(ThrowsErrorNaming([&] { voice.Speak(U16(kLong)); }, kWorld, {dir / "full.wav"}));
  EXPECT_TRUE(ThrowsErrorNaming([&] { out.Close(); }, kWorld, {dir / "full.wav"}));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(fs::exists(dir / "full.wav"));
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a temporary was left";

  out.Open(U16(dir / "next.wav"));
  voice.Speak(U16(kLong));
  out.Close();
  EXPECT_GT(ReadWav(dir / "next.wav").Seconds(), 10.0);
}

TEST(Pipeline, AFolderRemovedWhileWritingFailsByCloseAndTheNextFileWorks) {
  TempDir dir;
  fs::create_directory(dir / "gone");
  TSpVoice voice;
  TSpFileStream out;
  out.Open(U16(dir / "gone/a.wav"));
  voice.AudioOutputStream(out.DefaultInterface());
  voice.Speak(u"да");
  fs::remove_all(dir / "gone");
  EXPECT_TRUE(ThrowsErrorNaming([&] {
    voice.Speak(U16(kLong));
    out.Close();
  }, kWorld, {dir / "gone/a.wav"}));
  EXPECT_FALSE(fs::exists(dir / "gone"));

  out.Open(U16(dir / "b.wav"));
  voice.Speak(u"да");
  out.Close();
  EXPECT_TRUE(ReadWav(dir / "b.wav").ok);
}

TEST(Pipeline, ADroppedFileLeavesNothingAndTheWriterServesTheNext) {
  TempDir dir;
  TSpVoice voice;
  TSpFileStream out;
  out.Open(U16(dir / "dropped.wav"));
  voice.AudioOutputStream(out.DefaultInterface());
  voice.Speak(U16(kLong));
  out.Discard();
  EXPECT_TRUE(fs::is_empty(dir.path()));
  out.Open(U16(dir / "kept.wav"));
  voice.Speak(U16(kLong));
  out.Close();
  EXPECT_GT(ReadWav(dir / "kept.wav").Seconds(), 10.0);
}

}  // namespace
