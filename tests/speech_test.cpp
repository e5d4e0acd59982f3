// SPDX-License-Identifier: GPL-3.0-or-later
// The engine seam with eSpeak NG behind it, and speech on a real audio
// server: a private PulseAudio null sink, recorded from its monitor.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "Errors.h"
#include "PulseServer.h"
#include "Registry.h"
#include "Speech.h"
#include "Voices.h"
#include "Wav.h"

using testsupport::ThrowsErrorNaming;

namespace {

const std::string kPhrase = "Съешь же ещё этих мягких французских булок, да выпей чаю.";

// Takes what the engine hands on, and can ask it to stop.
class Collect final : public engines::Output {
 public:
  explicit Collect(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
  bool Pcm(std::span<const float> s) override {
    pieces.push_back(s.size());
    samples.insert(samples.end(), s.begin(), s.end());
    return pieces.size() < stopAfter_;
  }
  void Timing(const engines::Mark& m) override { marks.push_back(m); }
  std::vector<std::size_t> pieces;
  std::vector<float> samples;
  std::vector<engines::Mark> marks;

 private:
  std::size_t stopAfter_;
};

const std::atomic<bool> kGoOn{false};

Collect Synthesize(const std::string& text, const std::string& id, bool stressInMarks = false) {
  Collect out;
  engines::Text t{text};
  t.stressInMarks = stressInMarks;
  engines::Registry::Get().EngineOf(id).Synthesize(id, t, out, kGoOn);
  return out;
}

Collect Synthesize(const std::string& text, std::size_t voice = engines::Registry::kStartupVoice) {
  return Synthesize(text, engines::Registry::Get().Voices()[voice].id);
}

// The behaviours every engine shares are tested alike for each.
const std::vector<std::string> kEngineVoices = {"zle/ru+f3", "festival/msu_ru_nsh_clunits"};
std::string VoiceName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param.starts_with("festival") ? "Festival" : "EspeakNG";
}

TEST(Voices, RussianVoicesComeFirstEachNamedOnceAndEachSoundsItsOwn) {
  const auto& voices = engines::Registry::Get().Voices();
  ASSERT_GE(voices.size(), 2u);
  std::set<std::string> names, ids;
  for (const engines::Voice& v : voices) {
    EXPECT_TRUE(names.insert(v.name).second) << v.name;
    EXPECT_TRUE(ids.insert(v.id).second) << v.id;
  }
  EXPECT_EQ(voices[0].name, "eSpeak NG Russian, male");
  EXPECT_EQ(voices[1].name, "eSpeak NG Russian, female");
  EXPECT_EQ(voices[1].gender, engines::Gender::Female);
  EXPECT_EQ(engines::Registry::Get().StartupVoice().id, voices[1].id);
  const auto lastRussian = std::find_if(voices.rbegin(), voices.rend(), [](const engines::Voice& v) {
    return v.language.starts_with("ru");
  });
  EXPECT_TRUE(std::all_of(voices.begin(), lastRussian.base(), [](const engines::Voice& v) {
    return v.language.starts_with("ru");
  })) << "a voice of another language comes before a Russian one";
  EXPECT_NE(Synthesize(kPhrase, 0).samples, Synthesize(kPhrase, 1).samples);
  EXPECT_TRUE(ThrowsErrorNaming([] { engines::Registry::Get().EngineOf("нет/такого"); }, kelvora::Fault::Input,
                                {"«нет/такого»"}));
}

TEST(Engine, SpeechIsHandedOnInSmallPiecesAndTheOutputCanStopIt) {
  const auto& registry = engines::Registry::Get();
  engines::Engine& engine = registry.EngineOf(registry.StartupVoice().id);
  const std::string text = kPhrase + " " + kPhrase + " " + kPhrase;
  const Collect all = Synthesize(text);
  ASSERT_GT(all.pieces.size(), 100u);
  // A piece is a few tens of milliseconds, never the whole text at once.
  EXPECT_LT(*std::max_element(all.pieces.begin(), all.pieces.end()),
            static_cast<std::size_t>(engine.SampleRate() / 10));

  Collect first(3);
  EXPECT_NO_THROW(engine.Synthesize(registry.StartupVoice().id, {text}, first, kGoOn));
  EXPECT_EQ(first.pieces.size(), 3u);

  // A stop from another thread ends it just as soon.
  std::atomic<bool> stop{false};
  class StopAfterFirst final : public engines::Output {
   public:
    explicit StopAfterFirst(std::atomic<bool>& stop) : stop_(stop) {}
    bool Pcm(std::span<const float>) override {
      ++pieces;
      std::thread([this] { stop_ = true; }).join();
      return true;
    }
    int pieces = 0;

   private:
    std::atomic<bool>& stop_;
  } stopping(stop);
  EXPECT_NO_THROW(engine.Synthesize(registry.StartupVoice().id, {text}, stopping, stop));
  EXPECT_LE(stopping.pieces, 2);
}

class EveryEngine : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Voices, EveryEngine, ::testing::ValuesIn(kEngineVoices), VoiceName);

// Where each word and phone begins, in the engine's own samples, and which
// vowels carry the stress: one a word, where the mark puts it.
TEST_P(EveryEngine, MarksWordsPhonesAndStressInOrderWithinTheSpeech) {
  ASSERT_TRUE(engines::Registry::Get().Find(GetParam())) << GetParam() << " is not installed";
  const Collect c = Synthesize("мама мыла раму", GetParam(), true);
  std::vector<std::string> words;
  std::int64_t last = 0;
  int phones = 0;
  for (const engines::Mark& m : c.marks) {
    EXPECT_GE(m.sample, last) << m.label;
    EXPECT_LE(m.sample, static_cast<std::int64_t>(c.samples.size())) << m.label;
    last = m.sample;
    if (m.kind == engines::Mark::Kind::Word) words.push_back(m.label);
    if (m.kind == engines::Mark::Kind::Phone && !m.label.empty()) ++phones;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"мама", "мыла", "раму"}));
  EXPECT_GE(phones, 12);
  EXPECT_EQ(std::count_if(c.marks.begin(), c.marks.end(), [](const engines::Mark& m) { return m.stressed; }), 3);

  // A marked stress moves the stressed vowel and changes the sound.
  const auto stressedVowel = [&](const std::string& word) {
    Collect out;
    engines::Text t{word, true, true};
    engines::Registry::Get().EngineOf(GetParam()).Synthesize(GetParam(), t, out, kGoOn);
    int vowel = 0;
    for (const engines::Mark& m : out.marks) {
      if (m.kind != engines::Mark::Kind::Phone || m.label.empty()) continue;
      if (m.stressed) return std::pair(vowel, out.samples);
      if (m.label.find_first_of("aeiouy") != std::string::npos || m.label.starts_with("\xC9") ||
          m.label.starts_with("\xCA"))
        ++vowel;
    }
    return std::pair(-1, out.samples);
  };
  const auto first = stressedVowel("п+акута"), second = stressedVowel("пак+ута"), third = stressedVowel("пакут+а");
  EXPECT_LT(first.first, second.first);
  EXPECT_LT(second.first, third.first);
  EXPECT_NE(first.second, second.second);
}

// The engine's own input language stays out of a user's text.
TEST(Engine, ATextIsSpokenAsTextNotAsMarkupOrCommands) {
  const double plain = static_cast<double>(Synthesize("да").samples.size());
  EXPECT_GT(static_cast<double>(Synthesize("<b>да</b>").samples.size()), plain * 1.5);
  // Control-A would start an embedded command that slows the speech down.
  const double commanded = static_cast<double>(Synthesize("\x01" "80S да да да").samples.size());
  EXPECT_NEAR(commanded, static_cast<double>(Synthesize(" 80S да да да").samples.size()), 0.1 * commanded);
}

// A voice with an echo must not carry one text's sound into the next.
TEST(Engine, NothingOfOneTextSoundsInTheNext) {
  for (const std::size_t voice : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(voice);
    Synthesize("папа", voice);
    const Collect quiet = Synthesize("!", voice);
    float peak = 0;
    for (const float s : quiet.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_EQ(peak, 0.0f);
  }
}

// eSpeak NG draws the noise in its voices from rand(), which this program
// defines without a lock. The engine must reach that definition, and it must
// give glibc's numbers on every thread, so that a text spoken into a file
// keeps its bytes from one release to the next: stimuli made once can be
// made again.
TEST(Engine, RandGivesGlibcsNumbers) {
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "rand"), reinterpret_cast<void*>(&rand));
  const auto glibc = [](unsigned seed, std::size_t n) {
    random_data data{};
    alignas(std::int32_t) std::array<char, 128> state{};
    initstate_r(seed, state.data(), state.size(), &data);
    std::vector<std::int32_t> numbers(n);
    for (std::int32_t& x : numbers) random_r(&data, &x);
    return numbers;
  };
  const auto ours = [](std::optional<unsigned> seed, std::size_t n) {
    std::vector<std::int32_t> numbers(n);
    std::thread([&] {
      if (seed) std::srand(*seed);
      for (std::int32_t& x : numbers) x = std::rand();
    }).join();
    return numbers;
  };
  // The index of the first number that differs, or none.
  const auto firstDifference = [](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    return std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
  };
  // A thread begins where glibc begins a process, far enough to wrap its
  // table many times, and again after another thread drew.
  constexpr std::size_t kMany = 1'000'000;
  const std::vector<std::int32_t> fromOne = glibc(1, kMany);
  EXPECT_EQ(firstDifference(ours(std::nullopt, kMany), fromOne), kMany);
  EXPECT_EQ(firstDifference(ours(std::nullopt, kMany), fromOne), kMany);
  for (const unsigned seed : {0u, 1u, 12345u, 2147483647u, 2147483648u, 4294967295u})
    EXPECT_EQ(firstDifference(ours(seed, 1000), glibc(seed, 1000)), 1000) << seed;
}

class Speakers : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::PulseServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (const std::string why = testsupport::WhyNoAudio(); !why.empty()) GTEST_SKIP() << why;
    server_->Start();
  }
  render::Speech Voice() const { return {GetParam(), 0, 100}; }

  // Speaking must fail with the audio server's error instead of speaking.
  void ExpectServerError(const std::string& text) const {
    EXPECT_TRUE(ThrowsErrorNaming([&] { render::Say(text, Voice(), kGoOn); }, kelvora::Fault::World, {"PulseAudio"}));
  }

  // Speech of `text` is heard on the null sink.
  void ExpectHeard(const std::string& text) const {
    testsupport::MonitorRecorder recorder;
    render::Say(text, Voice(), kGoOn);
    EXPECT_GT(testsupport::Rms(recorder.Stop()), 0.01);
  }

  static std::unique_ptr<testsupport::PulseServer> server_;
};
std::unique_ptr<testsupport::PulseServer> Speakers::server_;

INSTANTIATE_TEST_SUITE_P(Voices, Speakers, ::testing::ValuesIn(kEngineVoices), VoiceName);

TEST_P(Speakers, SpeechReachesTheServerAndLastsAsLongAsTheEnginesSpeech) {
  const Collect engine = Synthesize(kPhrase, GetParam());
  const int rate = engines::Registry::Get().EngineOf(GetParam()).SampleRate();
  testsupport::MonitorRecorder recorder(rate);
  render::Say(kPhrase, Voice(), kGoOn);
  const std::vector<float> heard = recorder.Stop();
  EXPECT_GT(testsupport::Rms(heard), 0.01);
  EXPECT_NEAR(testsupport::VoicedSeconds(heard, rate), testsupport::VoicedSeconds(engine.samples, rate), 0.2);
}

TEST_P(Speakers, WithoutAServerSpeakingFailsAtOnceAndWorksOnceItIsBack) {
  server_->Stop();
  const auto start = std::chrono::steady_clock::now();
  ExpectServerError(kPhrase);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  server_->Start();
  ExpectHeard("да");
}

TEST_P(Speakers, AServerKilledMidSpeechGivesAnErrorAtOnceAndARestartedOneWorks) {
  std::string longText;
  for (int i = 0; i < 10; ++i) longText += kPhrase + " ";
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
  ExpectServerError(longText);
  killer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  server_->Start();
  ExpectHeard("да");
}

TEST_P(Speakers, AStopSilencesTheSpeakersAtOnceAndIsNoFailure) {
  std::string longText;
  for (int i = 0; i < 10; ++i) longText += kPhrase + " ";
  std::atomic<bool> stop{false};
  testsupport::MonitorRecorder recorder;
  std::size_t stoppedAt = 0;
  std::thread stopper([&] {
    const auto speaking = [&] {
      const auto s = recorder.SoFar();
      return s.size() > 2205 && testsupport::Rms(std::vector<float>(s.end() - 2205, s.end())) > 0.01;
    };
    for (int i = 0; i < 6000 && !speaking(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stoppedAt = recorder.SoFar().size();
    stop = true;
  });
  EXPECT_THROW(render::Say(longText, Voice(), stop), kelvora::Stopped);
  stopper.join();
  EXPECT_THROW(render::Say("да", Voice(), stop), kelvora::Stopped);
  // Silent soon after the stop: nothing loud a quarter of a second on.
  while (recorder.SoFar().size() < stoppedAt + 22050) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<float> heard = recorder.Stop();
  EXPECT_LT(testsupport::Rms(std::vector<float>(heard.begin() + static_cast<long>(stoppedAt) + 5512, heard.end())), 0.002);
}

}  // namespace
