// SPDX-License-Identifier: GPL-3.0-or-later
// Writing WAV files on a second thread: the same samples as writing them in
// line, and every failure still reported by the Speak or Close it belongs to.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Engine.h"
#include "Errors.h"
#include "RateScale.h"
#include "SpeechLib_TLB.h"
#include "Text.h"
#include "Wav.h"
#include "WavQueue.h"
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

// Runs `work` in a child forked from this process, so that two runs start
// from one state of the engine, whose speech depends on what it said before.
bool InChild(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    try {
      work();
    } catch (...) {
      _exit(1);
    }
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files through the queue are the file stream's, byte for byte: short texts
// held in memory, a long one streamed, slow speech stretched, in a resampled
// 16-bit and an 8-bit format.
TEST(Queue, WritesTheSameFilesAsTheFileStream) {
  TempDir dir;
  TSpVoice voice;
  voice.GetVoices();  // the engine is up before the children part
  const std::vector<std::string> texts = {"да", kLong + kLong, "электрификация", "ещё раз"};
  const auto name = [&](const std::string& way, std::size_t i) { return dir / (way + std::to_string(i) + ".wav"); };
  for (const int format : {SAFT16kHz16BitMono, SAFT11kHz8BitMono}) {
    for (const long rate : {0L, -7L}) {
      SCOPED_TRACE(std::to_string(format) + " rate " + std::to_string(rate));
      voice.Rate(rate);
      ASSERT_TRUE(InChild([&] {
        TSpFileStream out;
        out.Format().Type(format);
        voice.AudioOutputStream(out.DefaultInterface());
        for (std::size_t i = 0; i < texts.size(); ++i) {
          out.Open(U16(name("stream", i)));
          voice.Speak(U16(texts[i]));
          out.Close();
        }
      }));
      ASSERT_TRUE(InChild([&] {
        WavQueue queue(format);
        for (std::size_t i = 0; i < texts.size(); ++i) queue.Add(voice, U16(texts[i]), name("queue", i), i);
        queue.Wait();
      }));
      EXPECT_GT(ReadWav(name("queue", 1)).Seconds(), 20.0);
      for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(ReadFile(name("queue", i)), ReadFile(name("stream", i))) << i;
    }
  }
}

// A stop ends the text being spoken; every file added before it is complete.
TEST(Queue, AStopLeavesEveryEarlierFileCompleteAndNoLaterOne) {
  TempDir dir;
  TSpVoice voice;
  WavQueue queue(SAFT16kHz16BitMono);
  const auto name = [&](std::size_t i) { return dir / ("w" + std::to_string(i) + ".wav"); };
  std::size_t stoppedAt = 0;
  try {
    for (std::size_t i = 0; i < 1000; ++i, stoppedAt = i)
      queue.Add(voice, u"электрификация", name(i), i, i == 0 ? std::function<void()>([&] { voice.Stop(); }) : nullptr);
    FAIL() << "never stopped";
  } catch (const kelvora::Stopped&) {
  }
  queue.Wait();
  ASSERT_GE(stoppedAt, 1u);
  for (std::size_t i = 0; i < stoppedAt; ++i) EXPECT_GT(ReadWav(name(i)).Seconds(), 0.5) << i;
  EXPECT_FALSE(fs::exists(name(stoppedAt)));
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())),
            stoppedAt)
      << "a temporary was left";
  EXPECT_FALSE(queue.FailedTag());
}

// A file that cannot be put under its name fails a later Add or the Wait,
// which tell whose it was; the files before it stay.
TEST(Queue, AFailedFileIsToldWithItsTagAndTheEarlierOnesStay) {
  TempDir dir;
  TSpVoice voice;
  fs::create_directory(dir / "taken.wav");
  WavQueue queue(SAFT16kHz16BitMono);
  EXPECT_TRUE(ThrowsErrorNaming([&] {
    queue.Add(voice, u"до", dir / "before.wav", 7);
    queue.Add(voice, u"занято", dir / "taken.wav", 8);
    for (std::size_t i = 9; i < 100; ++i) queue.Add(voice, u"после", dir / "after.wav", i);
    queue.Wait();
  }, kWorld, {dir / "taken.wav"}));
  EXPECT_EQ(queue.FailedTag(), std::optional<std::size_t>(8));
  EXPECT_TRUE(ReadWav(dir / "before.wav").ok);
  EXPECT_TRUE(fs::is_directory(dir / "taken.wav"));
  EXPECT_TRUE(ThrowsErrorNaming([&] { queue.Wait(); }, kWorld, {dir / "taken.wav"}));

  // What `written` throws is its file's failure too, for a text long enough to stream.
  WavQueue streaming(SAFT16kHz16BitMono);
  const std::string longText = kLong + kLong;
  EXPECT_TRUE(ThrowsErrorNaming([&] {
    streaming.Add(voice, U16(longText), dir / "long.wav", 3, [] { throw kelvora::WorldError("не измерен"); });
    streaming.Add(voice, u"после", dir / "after.wav", 4);
    streaming.Wait();
  }, kWorld, {"не измерен"}));
  EXPECT_EQ(streaming.FailedTag(), std::optional<std::size_t>(3));
  EXPECT_TRUE(ReadWav(dir / "long.wav").ok);
}

}  // namespace
