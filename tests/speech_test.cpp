// SPDX-License-Identifier: GPL-3.0-or-later
// The speech layer against real synthesis, real WAV files and a real audio
// server.

#include <gtest/gtest.h>

#include <filesystem>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <cmath>

#include "Engine.h"
#include "Errors.h"
#include "PulseServer.h"
#include "RateScale.h"
#include "SpeechLib_TLB.h"
#include "TempDir.h"
#include "Text.h"
#include "Wav.h"

using namespace SpeechLib;
using testsupport::ReadWav;
using testsupport::TempDir;
using testsupport::ThrowsErrorNaming;
using testsupport::Wav;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

const std::u16string kPhrase = u"Съешь же ещё этих мягких французских булок, да выпей чаю.";

std::u16string U16(const std::string& s) { return text::Utf8ToUtf16(s); }

Wav Render(TSpVoice& voice, const std::string& path, std::u16string_view text,
           int code = SAFT16kHz16BitMono) {
  TSpFileStream out;
  out.Format().Type(code);
  out.Open(U16(path));
  voice.AudioOutputStream(out.DefaultInterface());
  voice.Speak(text);
  out.Close();
  return ReadWav(path);
}

TEST(FileStream, EveryFormatReadsBackWithItsRateDepthAndLength) {
  struct Case {
    int code, rate, subtype;
  };
  const Case cases[] = {
      {SAFT16kHz16BitMono, 16000, SF_FORMAT_PCM_16}, {SAFT16kHz8BitMono, 16000, SF_FORMAT_PCM_U8},
      {SAFT12kHz16BitMono, 12000, SF_FORMAT_PCM_16}, {SAFT12kHz8BitMono, 12000, SF_FORMAT_PCM_U8},
      {SAFT11kHz16BitMono, 11025, SF_FORMAT_PCM_16}, {SAFT11kHz8BitMono, 11025, SF_FORMAT_PCM_U8},
      {SAFT8kHz16BitMono, 8000, SF_FORMAT_PCM_16},   {SAFT8kHz8BitMono, 8000, SF_FORMAT_PCM_U8},
  };
  TempDir dir;
  TSpVoice voice;
  double reference = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Wav w = Render(voice, dir / (std::to_string(c.code) + ".wav"), kPhrase, c.code);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.subtype, c.subtype);
    EXPECT_EQ(w.channels, 1);
    EXPECT_GT(testsupport::Rms(w.samples), 0.02);
    if (reference == 0) reference = w.Seconds();
    EXPECT_NEAR(w.Seconds(), reference, testsupport::kEngineJitterSeconds);
  }
}

TEST(FileStream, RefusedFormatCodeKeepsTheFormat) {
  TSpFileStream out;
  out.Format().Type(SAFT8kHz8BitMono);
  for (const int bad : {0, 5, 11, 20, 22, -1}) {
    EXPECT_THROW(out.Format().Type(bad), ESpeechError) << bad;
    EXPECT_EQ(out.Format().Type(), SAFT8kHz8BitMono);
  }
}

TEST(FileStream, OpenEmptiesAnExistingFileAndEmptyTextGivesAnEmptyWav) {
  TempDir dir;
  TSpVoice voice;
  const std::string path = dir / "x.wav";
  ASSERT_GT(Render(voice, path, kPhrase).samples.size(), 0u);
  const Wav empty = Render(voice, path, u"");
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.samples.size(), 0u);
}

TEST(FileStream, OpenInAMissingFolderNamesTheFile) {
  TSpFileStream out;
  EXPECT_TRUE(ThrowsErrorNaming([&] { out.Open(u"/nonexistent-folder/привет.wav"); }, kelvora::Fault::World,
                                {"/nonexistent-folder/привет.wav"}));
}

TEST(FileStream, OnlyAClosedFileAppearsUnderItsName) {
  TempDir dir;
  TSpVoice voice;
  const std::string path = dir / "open.wav";
  WriteFile(path, "earlier");
  {
    TSpFileStream out;
    out.Open(U16(path));
    voice.AudioOutputStream(out.DefaultInterface());
    voice.Speak(kPhrase);
    EXPECT_EQ(ReadFile(path), "earlier") << "the name holds a file still being written";
  }
  // Dropped unfinished: the earlier file stays and no temporary is left.
  EXPECT_EQ(ReadFile(path), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  TSpFileStream out;
  out.Open(U16(path));
  voice.AudioOutputStream(out.DefaultInterface());
  voice.Speak(kPhrase);
  out.Close();
  const Wav w = ReadWav(path);
  ASSERT_TRUE(w.ok);
  EXPECT_GT(w.Seconds(), 1.0);
}

TEST(Voice, RateFollowsThePowerOfThreeScale) {
  TempDir dir;
  TSpVoice voice;
  const std::u16string text =
      kPhrase + u" Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.";
  voice.Rate(0);
  const double normal = Render(voice, dir / "0.wav", text).Seconds();
  for (const long r : {-10L, -5L, 5L, 10L}) {
    SCOPED_TRACE(r);
    voice.Rate(r);
    const double seconds = Render(voice, dir / (std::to_string(r) + ".wav"), text).Seconds();
    const double expected = std::pow(3.0, -static_cast<double>(r) / 10.0);
    EXPECT_NEAR(seconds / normal, expected, 0.15 * expected);
  }
}

TEST(Voice, RefusedRateAndVolumeKeepTheirValues) {
  TSpVoice voice;
  voice.Rate(-4);
  voice.Volume(60);
  for (const long bad : {-11L, 11L, 1000L}) EXPECT_THROW(voice.Rate(bad), ESpeechError);
  for (const long bad : {-1L, 101L}) EXPECT_THROW(voice.Volume(bad), ESpeechError);
  EXPECT_EQ(voice.Rate(), -4);
  EXPECT_EQ(voice.Volume(), 60);
}

TEST(Voice, VolumeScalesTheLevelLinearly) {
  TempDir dir;
  TSpVoice voice;
  const double full = testsupport::Rms(Render(voice, dir / "100.wav", kPhrase).samples);
  voice.Volume(50);
  const double half = testsupport::Rms(Render(voice, dir / "50.wav", kPhrase).samples);
  voice.Volume(0);
  const double none = testsupport::Rms(Render(voice, dir / "0.wav", kPhrase).samples);
  EXPECT_NEAR(half / full, 0.5, 0.03);
  EXPECT_LT(none, 1e-4);
}

TEST(Voice, RussianVoicesComeFirstAndEachSoundsItsOwn) {
  TSpVoice voice;
  const ISpeechObjectTokens voices = voice.GetVoices(u"", u"");
  ASSERT_GE(voices.Count(), 2);
  std::set<std::u16string> descriptions;
  for (long i = 0; i < voices.Count(); ++i)
    EXPECT_TRUE(descriptions.insert(voices.Item(i).GetDescription(0)).second) << i;
  for (long i = 0; i < 2; ++i)
    EXPECT_NE(text::Utf16ToUtf8(voices.Item(i).GetDescription(0)).find("Russian"), std::string::npos);
  EXPECT_THROW(voices.Item(voices.Count()), ESpeechError);

  TempDir dir;
  voice.Voice(voices.Item(0));
  const Wav first = Render(voice, dir / "a.wav", kPhrase);
  voice.Voice(voices.Item(1));
  const Wav second = Render(voice, dir / "b.wav", kPhrase);
  EXPECT_NE(first.samples, second.samples);
  EXPECT_EQ(voice.Voice(), voices.Item(1));
}

TEST(Voice, StopEndsSpeakingUntilItIsCleared) {
  TempDir dir;
  TSpVoice voice;
  TSpFileStream out;
  out.Open(U16(dir / "stopped.wav"));
  voice.AudioOutputStream(out.DefaultInterface());
  voice.Stop();
  EXPECT_THROW(voice.Speak(kPhrase), kelvora::Stopped);
  EXPECT_THROW(voice.Speak(u"да"), kelvora::Stopped);
  voice.ClearStop();
  EXPECT_NO_THROW(voice.Speak(u"да"));
  out.Close();
  EXPECT_GT(ReadWav(dir / "stopped.wav").samples.size(), 0u);
}

TEST(Voice, MarkupIsSpokenAsText) {
  TempDir dir;
  TSpVoice voice;
  const double plain = Render(voice, dir / "plain.wav", u"да").Seconds();
  const double marked = Render(voice, dir / "marked.wav", u"<b>да</b>").Seconds();
  EXPECT_GT(marked, plain + 0.3);
}

// Takes what the engine hands on, and can ask it to stop.
class CountingSink final : public AudioSink {
 public:
  explicit CountingSink(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
  bool Write(std::span<const float> s) override {
    pieces.push_back(s.size());
    total += s.size();
    return pieces.size() < stopAfter_;
  }
  void Finish() override {}
  std::vector<std::size_t> pieces;
  std::size_t total = 0;

 private:
  std::size_t stopAfter_;
};

TEST(Engine, SpeechIsHandedOnInSmallPiecesAndTheSinkCanStopIt) {
  Engine& engine = Engine::Get();
  const std::string text = text::Utf16ToUtf8(kPhrase + u" " + kPhrase + u" " + kPhrase);
  CountingSink all;
  engine.Synthesize(text, engine.Voices()[1]->id, SpeedForRate(0), 1.0f, all);
  ASSERT_GT(all.pieces.size(), 100u);
  // A piece is a few tens of milliseconds, never the whole text at once.
  EXPECT_LT(*std::max_element(all.pieces.begin(), all.pieces.end()),
            static_cast<std::size_t>(engine.SampleRate() / 10));

  CountingSink first(3);
  EXPECT_NO_THROW(engine.Synthesize(text, engine.Voices()[1]->id, SpeedForRate(0), 1.0f, first));
  EXPECT_EQ(first.pieces.size(), 3u);
}

class Speakers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::PulseServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (const std::string why = testsupport::WhyNoAudio(); !why.empty()) GTEST_SKIP() << why;
    server_->Start();
  }

  // Speak must fail with the audio server's error instead of speaking.
  static void ExpectServerError(TSpVoice& voice, std::u16string_view text) {
    EXPECT_TRUE(ThrowsErrorNaming([&] { voice.Speak(text); }, kelvora::Fault::World, {"PulseAudio"}));
  }

  // Speech of `text` is heard on the null sink.
  static void ExpectHeard(TSpVoice& voice, std::u16string_view text) {
    testsupport::MonitorRecorder recorder;
    voice.Speak(text);
    EXPECT_GT(testsupport::Rms(recorder.Stop()), 0.01);
  }

  static std::unique_ptr<testsupport::PulseServer> server_;
};
std::unique_ptr<testsupport::PulseServer> Speakers::server_;

TEST_F(Speakers, SpeechReachesTheServerAndLastsAsLongAsTheFile) {
  TempDir dir;
  TSpVoice voice;
  const Wav file = Render(voice, dir / "ref.wav", kPhrase);
  voice.AudioOutputStream(nullptr);
  testsupport::MonitorRecorder recorder(16000);
  voice.Speak(kPhrase);
  const std::vector<float> heard = recorder.Stop();
  const double spoken = testsupport::VoicedSeconds(heard, 16000);
  EXPECT_GT(testsupport::Rms(heard), 0.01);
  EXPECT_NEAR(spoken, testsupport::VoicedSeconds(file.samples, 16000), 0.2);
}

TEST_F(Speakers, AClosedFileStreamSendsSpeechBackToTheSpeakers) {
  TempDir dir;
  TSpVoice voice;
  Render(voice, dir / "x.wav", u"да");
  ExpectHeard(voice, kPhrase);
}

TEST_F(Speakers, WithoutAServerSpeakFailsAtOnceAndWorksOnceItIsBack) {
  TSpVoice voice;
  server_->Stop();
  const auto start = std::chrono::steady_clock::now();
  ExpectServerError(voice, kPhrase);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  server_->Start();
  ExpectHeard(voice, u"да");
}

TEST_F(Speakers, AServerKilledMidSpeechGivesAnErrorAtOnceAndARestartedOneWorks) {
  TSpVoice voice;
  std::u16string longText;
  for (int i = 0; i < 10; ++i) longText += kPhrase + u" ";
  // The server dies once speech is heard, so the break comes mid-text.
  std::thread killer([] {
    testsupport::MonitorRecorder heard;
    const auto loud = [](const std::vector<float>& s) {
      return std::any_of(s.begin(), s.end(), [](float x) { return std::abs(x) > 0.05f; });
    };
    for (int i = 0; i < 6000 && !loud(heard.SoFar()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    heard.Stop();
    server_->Kill();
  });
  const auto start = std::chrono::steady_clock::now();
  ExpectServerError(voice, longText);
  killer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  server_->Start();
  ExpectHeard(voice, u"да");
}

}  // namespace
