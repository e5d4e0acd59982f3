// SPDX-License-Identifier: GPL-3.0-or-later
// From the engine into WAV files: the writer thread writes what writing in
// line writes, a queue of files writes what one file at a time writes, and
// every failure and stop is told by the call it belongs to.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "FileSizeLimit.h"
#include "Files.h"
#include "Registry.h"
#include "Voices.h"
#include "Wav.h"
#include "WavQueue.h"
#include "WavSink.h"

using testsupport::ReadFile;
using testsupport::ReadWav;
using testsupport::TempDir;
using testsupport::ThrowsErrorNaming;
namespace fs = std::filesystem;

namespace {

constexpr auto kWorld = kelvora::Fault::World;
const std::atomic<bool> kGoOn{false};

const std::string kLong = [] {
  std::string s;
  for (int i = 0; i < 6; ++i) s += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
  return s;
}();

// Keeps the engine's pieces exactly as they came, to hand them on again.
class Recording final : public engines::Output {
 public:
  bool Pcm(std::span<const float> s) override {
    pieces.back().emplace_back(s.begin(), s.end());
    return true;
  }
  std::vector<std::vector<std::vector<float>>> pieces;  // per text
};

std::string WriteThrough(const Recording& texts, int engineRate, const std::string& path, speech::WavFormat format,
                         speech::Writer& writer) {
  speech::Shaper shaper(format.sampleRate);
  speech::WavSink sink(path, format, &shaper, writer);
  // Time-stretched too, slower and faster.
  const double speeds[] = {1.0, 0.5, 1.7};
  for (std::size_t i = 0; i < texts.pieces.size(); ++i) {
    sink.Begin(engineRate, speeds[i % 3]);
    for (const auto& piece : texts.pieces[i]) sink.Write(piece);
    sink.Finish();
  }
  sink.Close();
  return ReadFile(path);
}

TEST(Pipeline, TheWriterThreadWritesTheSameFileAsWritingInLine) {
  const auto& registry = engines::Registry::Get();
  const std::string voice = registry.StartupVoice().id;
  engines::Engine& engine = registry.EngineOf(voice);
  Recording texts;
  for (const std::string& t : {std::string("да"), kLong, std::string("электрификация")}) {
    texts.pieces.emplace_back();
    engine.Synthesize(voice, {t}, texts, kGoOn);
  }
  TempDir dir;
  const std::vector<speech::WavFormat> formats = {{16000, 16}, {11025, 8}, {engine.SampleRate(), 16}};
  for (const speech::WavFormat format : formats) {
    SCOPED_TRACE(format.sampleRate);
    speech::InLineWriter inLine;
    const std::string expected = WriteThrough(texts, engine.SampleRate(), dir / "inline.wav", format, inLine);
    ASSERT_GT(ReadWav(dir / "inline.wav").Seconds(), 10.0);
    // A queue of two keeps the engine waiting on the writer most of the time.
    for (const std::size_t depth : {2u, 64u}) {
      speech::WriterThread thread(depth);
      EXPECT_EQ(WriteThrough(texts, engine.SampleRate(), dir / "queued.wav", format, thread), expected) << depth;
    }
  }
}

TEST(Pipeline, AFullDiskFailsTheFileThatFilledItAndTheNextFileWorks) {
  TempDir dir;
  {
    const testsupport::FileSizeLimit limit(48 * 1024);
    ASSERT_TRUE(limit.ok());
    render::FileWriter file(dir / "full.wav", {});
    EXPECT_TRUE(ThrowsErrorNaming([&] {
      file.Speak(kLong, testsupport::StartupSpeech(), kGoOn);
      file.Close();
    }, kWorld, {dir / "full.wav"}));
  }
  EXPECT_FALSE(fs::exists(dir / "full.wav"));
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a temporary was left";
  render::RenderFile(kLong, dir / "next.wav", testsupport::StartupSpeech(), {}, kGoOn);
  EXPECT_GT(ReadWav(dir / "next.wav").Seconds(), 10.0);
}

TEST(Pipeline, AFolderRemovedWhileWritingFailsTheFileAndTheNextWorks) {
  TempDir dir;
  fs::create_directory(dir / "gone");
  render::FileWriter file(dir / "gone/a.wav", {});
  file.Speak("да", testsupport::StartupSpeech(), kGoOn);
  fs::remove_all(dir / "gone");
  EXPECT_TRUE(ThrowsErrorNaming([&] {
    file.Speak(kLong, testsupport::StartupSpeech(), kGoOn);
    file.Close();
  }, kWorld, {dir / "gone/a.wav"}));
  EXPECT_FALSE(fs::exists(dir / "gone"));
  render::RenderFile("да", dir / "b.wav", testsupport::StartupSpeech(), {}, kGoOn);
  EXPECT_TRUE(ReadWav(dir / "b.wav").ok);
}

TEST(Pipeline, OnlyAClosedFileAppearsUnderItsNameAndADroppedOneLeavesNothing) {
  TempDir dir;
  const std::string path = dir / "open.wav";
  testsupport::WriteFile(path, "earlier");
  {
    render::FileWriter file(path, {});
    file.Speak(kLong, testsupport::StartupSpeech(), kGoOn);
    EXPECT_EQ(ReadFile(path), "earlier") << "the name holds a file still being written";
  }
  EXPECT_EQ(ReadFile(path), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a temporary was left";
  render::RenderFile(kLong, path, testsupport::StartupSpeech(), {}, kGoOn);
  EXPECT_GT(ReadWav(path).Seconds(), 10.0);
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

// Files through the queue are one-at-a-time files, byte for byte: short
// texts held in memory, a long one streamed, slow speech stretched, in a
// resampled 16-bit and an 8-bit format, levelled or not.
TEST(Queue, WritesTheSameFilesAsOneFileAtATime) {
  TempDir dir;
  engines::Registry::Get();  // up before the children part
  const std::vector<std::string> texts = {"да", kLong + kLong, "электрификация", "!", "ещё раз"};
  const auto name = [&](const std::string& way, std::size_t i) { return dir / (way + std::to_string(i) + ".wav"); };
  for (const int format : {0, 5}) {
    for (const int rate : {0, -7}) {
      for (const bool level : {false, true}) {
        SCOPED_TRACE(std::to_string(format) + " rate " + std::to_string(rate) + (level ? " levelled" : ""));
        render::FileSettings settings;
        settings.format = speech::kAudioFormats[static_cast<std::size_t>(format)];
        if (level) settings.loudnessLufs = -23;
        const render::Speech speech = testsupport::StartupSpeech(rate);
        ASSERT_TRUE(InChild([&] {
          for (std::size_t i = 0; i < texts.size(); ++i)
            render::RenderFile(texts[i], name("single", i), speech, settings, kGoOn);
        }));
        ASSERT_TRUE(InChild([&] {
          render::FileQueue queue(speech, settings, kGoOn);
          for (std::size_t i = 0; i < texts.size(); ++i) queue.Add(i, texts[i], name("queue", i));
          queue.Wait();
        }));
        EXPECT_GT(ReadWav(name("queue", 1)).Seconds(), 20.0);
        for (std::size_t i = 0; i < texts.size(); ++i)
          EXPECT_EQ(ReadFile(name("queue", i)), ReadFile(name("single", i))) << i;
      }
    }
  }
}

// A stop ends the text being spoken; every file added before it is complete.
TEST(Queue, AStopLeavesEveryEarlierFileCompleteAndNoLaterOne) {
  TempDir dir;
  std::atomic<bool> stop{false};
  render::FileQueue queue(testsupport::StartupSpeech(), {}, stop);
  const auto name = [&](std::size_t i) { return dir / ("w" + std::to_string(i) + ".wav"); };
  std::size_t stoppedAt = 0;
  try {
    for (std::size_t i = 0; i < 1000; ++i, stoppedAt = i) {
      queue.Add(i, "электрификация", name(i));
      if (i == 3) stop = true;
    }
    FAIL() << "never stopped";
  } catch (const kelvora::Stopped&) {
  }
  queue.Wait();
  EXPECT_EQ(stoppedAt, 4u);
  for (std::size_t i = 0; i < stoppedAt; ++i) EXPECT_GT(ReadWav(name(i)).Seconds(), 0.5) << i;
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())),
            stoppedAt)
      << "a temporary was left";
  EXPECT_FALSE(queue.FailedItem());
}

// A text too long to hold in memory streams into its file; a stop half-way
// through drops that file, keeps the ones before, and the queue's next file
// starts clean.
TEST(Queue, AStopWhileALongTextStreamsDropsOnlyThatFile) {
  TempDir dir;
  std::string veryLong;
  for (int i = 0; i < 8; ++i) veryLong += kLong;  // well over the 20 s held in memory
  std::atomic<bool> stop{false};
  const render::Speech speech = testsupport::StartupSpeech();
  render::FileQueue queue(speech, {}, stop);
  queue.Add(0, "до", dir / "before.wav");
  std::thread stopper([&] {
    const auto streaming = [&] {
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with(".kelvora-") && fs::file_size(e.path()) > 100000) return true;
      return false;
    };
    while (!streaming()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
  });
  EXPECT_THROW(queue.Add(1, veryLong, dir / "long.wav"), kelvora::Stopped);
  stopper.join();
  queue.Wait();
  EXPECT_TRUE(ReadWav(dir / "before.wav").ok);
  EXPECT_FALSE(fs::exists(dir / "long.wav"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a temporary was left";
}

// A file that cannot be put under its name fails a later Add or the Wait,
// which tell whose it was; the files before it stay.
TEST(Queue, AFailedFileIsToldWithItsItemAndTheEarlierOnesStay) {
  TempDir dir;
  fs::create_directory(dir / "taken.wav");
  render::FileQueue queue(testsupport::StartupSpeech(), {}, kGoOn);
  EXPECT_TRUE(ThrowsErrorNaming([&] {
    queue.Add(7, "до", dir / "before.wav");
    queue.Add(8, "занято", dir / "taken.wav");
    for (std::size_t i = 9; i < 100; ++i) queue.Add(i, "после", dir / "after.wav");
    queue.Wait();
  }, kWorld, {dir / "taken.wav"}));
  EXPECT_EQ(queue.FailedItem(), std::optional<std::size_t>(8));
  EXPECT_TRUE(ReadWav(dir / "before.wav").ok);
  EXPECT_TRUE(fs::is_directory(dir / "taken.wav"));
  EXPECT_TRUE(ThrowsErrorNaming([&] { queue.Wait(); }, kWorld, {dir / "taken.wav"}));

  // What `written` throws is its file's failure too, for a text long enough to stream.
  const speech::Voicing voicing = render::VoicingOf(testsupport::StartupSpeech());
  speech::WavQueue streaming({16000, 16});
  EXPECT_TRUE(ThrowsErrorNaming([&] {
    streaming.Add(voicing, {kLong + kLong}, dir / "long.wav", 3, kGoOn,
                  [](const speech::TextTiming&) { throw kelvora::WorldError("не измерен"); });
    streaming.Add(voicing, {"после"}, dir / "after.wav", 4, kGoOn);
    streaming.Wait();
  }, kWorld, {"не измерен"}));
  EXPECT_EQ(streaming.FailedTag(), std::optional<std::size_t>(3));
  EXPECT_TRUE(ReadWav(dir / "long.wav").ok);
}

}  // namespace
