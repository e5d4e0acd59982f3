// SPDX-License-Identifier: GPL-3.0-or-later
// Festival's Russian voice behind the engine seam, on the real voice:
// listing, sound and marks, stress, stopping, failures, a forked worker,
// what its front end makes of odd texts, and its silence on our streams.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Error.h"
#include "Festival.h"
#include "TempDir.h"

using engines::Festival;
using engines::Mark;
using engines::Text;

namespace {

const std::string kVoice = Festival::kVoiceId;
const std::string kSentence = "Съешь же ещё этих мягких французских булок, да выпей чаю.";

// Everything an engine hands on, and whether each mark came before its samples.
class Recording : public engines::Output {
 public:
  bool Pcm(std::span<const float> samples) override {
    pcm.insert(pcm.end(), samples.begin(), samples.end());
    return pcm.size() < limit;
  }
  void Timing(const Mark& mark) override {
    if (mark.sample < static_cast<std::int64_t>(pcm.size())) lateMarks++;
    marks.push_back(mark);
  }

  std::vector<std::string> Words() const {
    std::vector<std::string> out;
    for (const Mark& m : marks)
      if (m.kind == Mark::Kind::Word) out.push_back(m.label);
    return out;
  }
  // The vowels' IPA, '*' after the stressed one.
  std::vector<std::string> Vowels() const {
    std::vector<std::string> out;
    for (const Mark& m : marks)
      if (m.kind == Mark::Kind::Phone && IsVowel(m.label)) out.push_back(m.label + (m.stressed ? "*" : ""));
    return out;
  }
  static bool IsVowel(const std::string& ipa) {
    for (const char* v : {"a", "o", "u", "e", "i", "ɨ", "ɐ", "ɪ", "ə", "ʊ"})
      if (ipa == v) return true;
    return false;
  }

  std::vector<float> pcm;
  std::vector<Mark> marks;
  std::size_t limit = SIZE_MAX;  // refuses samples from here on
  int lateMarks = 0;
};

Recording Speak(Festival& engine, const std::string& text, bool stressMarked = false) {
  Recording r;
  std::atomic<bool> stop{false};
  engine.Synthesize(kVoice, Text{text, stressMarked}, r, stop);
  return r;
}

float Peak(const std::vector<float>& pcm) {
  float peak = 0;
  for (float s : pcm) peak = std::max(peak, std::abs(s));
  return peak;
}

// What the process wrote to its own stdout and stderr (fd 1 and 2) while
// Festival was loaded and spoke, a failure included. Gathered before any
// test, as loading happens once per process.
std::string g_printedDuringLoad;

class QuietLoad : public ::testing::Environment {
 public:
  void SetUp() override {
    std::fflush(nullptr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int savedOut = dup(1), savedErr = dup(2);
    dup2(fileno(capture), 1);
    dup2(fileno(capture), 2);
    {
      Festival engine;
      try {
        engine.Prepare(kVoice);
        Speak(engine, kSentence);
        Speak(engine, "日本");  // a letter the voice has no rule for: an error inside Festival
      } catch (const kelvora::Error&) {
      }
    }
    std::fflush(nullptr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    std::rewind(capture);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0) g_printedDuringLoad.append(buf, n);
    std::fclose(capture);
  }
};
const auto* const kQuietLoad = ::testing::AddGlobalTestEnvironment(new QuietLoad);

extern "C" void* kelvora_festival_calloc(std::size_t count, std::size_t size);

// Festival's calloc: a block malloc hands back dirty comes cleared, at every
// size either side of the per-thread cache's limit, and a size that
// overflows is refused.
TEST(FestivalCalloc, ClearsReusedBlocksAndRefusesOverflow) {
  for (const std::size_t bytes : {1u, 40u, 1024u, 1025u, 1u << 20}) {
    void* dirty = std::malloc(bytes);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xAB, bytes);
    asm volatile("" : : "r"(dirty) : "memory");  // the filling must happen, freed or not
    std::free(dirty);
    auto* p = static_cast<unsigned char*>(kelvora_festival_calloc(bytes, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; })) << bytes << " bytes";
    std::free(p);
  }
  errno = 0;
  EXPECT_EQ(kelvora_festival_calloc(SIZE_MAX / 2, 3), nullptr);
  EXPECT_EQ(errno, ENOMEM);
}

TEST(FestivalVoices, ListedWhenInstalledAndAbsentOtherwise) {
  Festival installed;
  ASSERT_EQ(installed.Voices().size(), 1u);
  const engines::Voice& v = installed.Voices().front();
  EXPECT_EQ(v.id, "festival/msu_ru_nsh_clunits");
  EXPECT_EQ(v.name, "Festival msu_ru_nsh Russian, male");
  EXPECT_EQ(v.language, "ru");
  EXPECT_EQ(v.gender, engines::Gender::Male);
  EXPECT_EQ(installed.SampleRate(), 16000);

  testsupport::TempDir empty;
  Festival absent({empty.path()});
  EXPECT_TRUE(absent.Voices().empty());
  EXPECT_EQ(absent.SampleRate(), 16000);
  try {
    absent.Prepare(kVoice);
    ADD_FAILURE() << "a voice that is not installed was prepared";
  } catch (const kelvora::Error& e) {
    EXPECT_EQ(e.fault(), kelvora::Fault::World);
  }
}

TEST(FestivalSpeech, NothingPrintedWhileLoadingAndSpeaking) { EXPECT_EQ(g_printedDuringLoad, ""); }

TEST(FestivalSpeech, SoundAndMarksOfASentence) {
  Festival engine;
  const Recording r = Speak(engine, "мама мыла раму");
  // Well over a second of sound, not near silence.
  EXPECT_GT(r.pcm.size(), 16000u);
  EXPECT_GT(Peak(r.pcm), 0.1f);
  EXPECT_LE(Peak(r.pcm), 1.0f);
  EXPECT_EQ(r.Words(), (std::vector<std::string>{"мама", "мыла", "раму"}));
  EXPECT_EQ(r.lateMarks, 0);
  ASSERT_FALSE(r.marks.empty());
  EXPECT_TRUE(std::is_sorted(r.marks.begin(), r.marks.end(),
                             [](const Mark& a, const Mark& b) { return a.sample < b.sample; }));
  // It opens and closes with a pause, and the closing pause is what is left
  // of the sound after the last mark.
  EXPECT_EQ(r.marks.front().sample, 0);
  EXPECT_EQ(r.marks.front().label, "");
  const Mark& last = r.marks.back();
  EXPECT_EQ(last.kind, Mark::Kind::Phone);
  EXPECT_EQ(last.label, "");
  EXPECT_LT(last.sample, static_cast<std::int64_t>(r.pcm.size()));
  EXPECT_GT(last.sample, static_cast<std::int64_t>(r.pcm.size()) - 16000 / 2);
  // The phones of "мама": stressed on the first syllable.
  std::vector<std::string> mama;
  bool inMama = false;
  for (const Mark& m : r.marks) {
    if (m.kind == Mark::Kind::Word) inMama = m.label == "мама";
    else if (inMama) mama.push_back(m.label + (m.stressed ? "*" : ""));
  }
  EXPECT_EQ(mama, (std::vector<std::string>{"m", "a*", "m", "ɐ"}));
  // Each word starts at a phone of its own, after the one before it.
  std::int64_t previous = -1;
  for (const Mark& m : r.marks)
    if (m.kind == Mark::Kind::Word) {
      EXPECT_GT(m.sample, previous);
      previous = m.sample;
    }
}

TEST(FestivalSpeech, SameTextSameSamplesWhateverCameBefore) {
  Festival engine;
  const Recording first = Speak(engine, kSentence);
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += "Мама мыла раму, а папа читал газету у окна. ";  // collects garbage on the way
  Speak(engine, longer);
  Speak(engine, "пак+ута", true);
  const Recording again = Speak(engine, kSentence);
  EXPECT_EQ(again.pcm, first.pcm);
  ASSERT_EQ(again.marks.size(), first.marks.size());
  for (std::size_t i = 0; i < first.marks.size(); ++i) {
    EXPECT_EQ(again.marks[i].sample, first.marks[i].sample);
    EXPECT_EQ(again.marks[i].label, first.marks[i].label);
  }
}

TEST(FestivalSpeech, LongTextsComeSentenceBySentence) {
  Festival engine;
  const Recording one = Speak(engine, kSentence);
  const Recording three = Speak(engine, kSentence + " " + kSentence + "\n" + kSentence);
  // Three utterances of the same sentence, one after the other.
  ASSERT_EQ(three.pcm.size(), 3 * one.pcm.size());
  EXPECT_TRUE(std::equal(one.pcm.begin(), one.pcm.end(), three.pcm.begin() + 2 * one.pcm.size()));
  EXPECT_EQ(three.Words().size(), 3 * one.Words().size());
}

TEST(FestivalStress, APlusPlacesTheStress) {
  Festival engine;
  struct Row {
    std::string text;
    std::vector<std::string> vowels;
  };
  // The stressed vowel is where the '+' is; the others are reduced.
  const Row rows[] = {
      {"п+акута", {"a*", "ʊ", "ɐ"}},
      {"пак+ута", {"ɐ", "u*", "ɐ"}},
      {"пакут+а", {"ə", "u", "a*"}},
      {"з+амок", {"a*", "ə"}},
      {"зам+ок", {"ɐ", "o*"}},
  };
  std::vector<std::vector<float>> sounds;
  for (const Row& row : rows) {
    const Recording r = Speak(engine, row.text, true);
    EXPECT_EQ(r.Vowels(), row.vowels) << row.text;
    EXPECT_EQ(r.Words().size(), 1u) << row.text;
    if (!r.Words().empty()) {
      EXPECT_EQ(r.Words().front().find('+'), std::string::npos) << row.text;
    }
    sounds.push_back(r.pcm);
  }
  for (std::size_t i = 1; i < sounds.size(); ++i) EXPECT_NE(sounds[i], sounds[i - 1]) << rows[i].text;
  // Unmarked, a text speaks as before; marked, a word without '+' too.
  EXPECT_EQ(Speak(engine, "пакута", true).pcm, Speak(engine, "пакута", false).pcm);
}

TEST(FestivalStress, MisplacedPlusIsRefused) {
  Festival engine;
  for (const char* text : {"пак+т", "пак+", "п+ак+ута"}) {
    try {
      Speak(engine, text, true);
      ADD_FAILURE() << text << " was spoken";
    } catch (const kelvora::Error& e) {
      EXPECT_EQ(e.fault(), kelvora::Fault::Input) << text;
      EXPECT_NE(std::string(e.what()).find("+"), std::string::npos) << e.what();
    }
  }
}

TEST(FestivalSpeech, StopFromAnotherThreadEndsItAndTheNextCallWaitsItsTurn) {
  Festival engine;
  // A short sentence, then long ones Festival is still making when the
  // first is heard.
  std::string text = "Да.";
  for (int i = 0; i < 6; ++i) text += " Мама мыла раму, а папа читал газету у окна";
  text += ".";
  const Recording whole = Speak(engine, text);

  // A listener busy with its first block until another thread has said stop.
  struct Listener : Recording {
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable changed;
    bool heard = false;
    int afterStop = 0;
    bool Pcm(std::span<const float> s) override {
      if (stop.load()) afterStop++;
      if (pcm.empty()) {
        std::unique_lock lock(m);
        heard = true;
        changed.notify_all();
        changed.wait(lock, [&] { return stop.load(); });
      }
      return Recording::Pcm(s);
    }
  } r;
  std::thread stopper([&] {
    std::unique_lock lock(r.m);
    r.changed.wait(lock, [&] { return r.heard; });
    r.stop = true;
    r.changed.notify_all();
  });
  engine.Synthesize(kVoice, Text{text, false}, r, r.stop);
  stopper.join();
  EXPECT_EQ(r.afterStop, 0);
  EXPECT_EQ(r.pcm.size(), 16000u / 50);  // the one block it was busy with
  EXPECT_TRUE(std::equal(r.pcm.begin(), r.pcm.end(), whole.pcm.begin()));
  // The next call comes after what Festival was still making, and is whole.
  EXPECT_EQ(Speak(engine, text).pcm, whole.pcm);

  // The listener refusing samples ends it the same way.
  Recording refusing;
  refusing.limit = 1;
  std::atomic<bool> stop{false};
  engine.Synthesize(kVoice, Text{text, false}, refusing, stop);
  EXPECT_LT(refusing.pcm.size(), whole.pcm.size());
  EXPECT_EQ(Speak(engine, text).pcm, whole.pcm);
}

TEST(FestivalSpeech, AnErrorInsideFestivalLeavesItUsable) {
  Festival engine;
  const Recording before = Speak(engine, kSentence);
  for (const char* text : {"日本", "Это café.", "Ελλάδα"}) {
    try {
      Speak(engine, text);
      ADD_FAILURE() << text << " was spoken";
    } catch (const kelvora::Error& e) {
      // The voice's letter rules stopped at a letter they do not know.
      EXPECT_EQ(e.fault(), kelvora::Fault::Input) << e.what();
      EXPECT_NE(std::string(e.what()).find("Festival"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Speak(engine, kSentence).pcm, before.pcm) << "after " << text;
  }
}

// kelvora-cli batch --jobs loads the voice and then forks its workers.
TEST(FestivalFork, AChildForkedAfterLoadingSpeaksWithoutTheEngineThread) {
  Festival engine;
  engine.Prepare(kVoice);
  const Recording one = Speak(engine, kSentence);
  // Enough for the child to collect garbage a few times on its own stack.
  std::string many;
  constexpr int kTimes = 60;
  for (int i = 0; i < kTimes; ++i) many += kSentence + "\n";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    try {
      Festival own;
      const Recording r = Speak(own, many);
      if (r.pcm.size() != kTimes * one.pcm.size()) status = 2;
      for (int i = 0; status == 0 && i < kTimes; ++i)
        if (!std::equal(one.pcm.begin(), one.pcm.end(), r.pcm.begin() + i * one.pcm.size())) status = 3;
      if (r.lateMarks != 0 || r.Words().size() != kTimes * one.Words().size()) status = 4;
    } catch (...) {
      status = 5;
    }
    _exit(status);
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 1200 && done == 0; ++i) {  // a child hung in Festival must not hang the test
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the forked child did not finish";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: length, 3: samples, 4: marks, 5: an exception";
  // And the parent still speaks on its own thread.
  EXPECT_EQ(Speak(engine, kSentence).pcm, one.pcm);
}

// What the voice's front end does with texts beyond plain Russian words.
TEST(FestivalFrontEnd, OddTexts) {
  enum class Expect { Sound, Silence, InputError };
  struct Row {
    const char* what;
    std::string text;
    Expect expect;
    std::vector<std::string> words;  // checked when not empty
  };
  std::string megabyteLine;
  while (megabyteLine.size() < 1'000'000) megabyteLine += "мама мыла раму, папа читал газету ";
  const Row rows[] = {
      {"digits: one word mark for the number", "123", Expect::Sound, {"123"}},
      {"a long number", "1000000000000", Expect::Sound, {"1000000000000"}},
      {"Latin letters, read as Russian ones", "hello", Expect::Sound, {"hello"}},
      {"ё", "ёлка Ёж", Expect::Sound, {"ёлка", "Ёж"}},
      {"й and ё decomposed, a stress accent", "и\u0306од е\u0308лка мо\u0301ре", Expect::Sound, {"йод", "ёлка", "море"}},
      {"typographic punctuation", "«Мама» — мыла… раму!", Expect::Sound, {"Мама", "мыла", "раму"}},
      {"punctuation inside a word", "т.е. 1,5", Expect::Sound, {"т", "е", "1", "5"}},
      {"signs without words", "мама @ № © раму", Expect::Sound, {"мама", "раму"}},
      {"percent", "5%", Expect::Sound, {"5", "процент"}},
      {"punctuation only", "?!", Expect::Silence, {}},
      {"signs only", "© № ¶", Expect::Silence, {}},
      {"an empty text", "", Expect::Silence, {}},
      {"letters the voice has no rule for", "日本", Expect::InputError, {}},
      {"a 1 MB line (the first ten seconds)", megabyteLine, Expect::Sound, {}},
      {"a 1 MB word", std::string(1'000'000, 'a'), Expect::InputError, {}},
  };
  Festival engine;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Recording r;
    r.limit = 10 * 16000;
    std::atomic<bool> stop{false};
    std::optional<kelvora::Fault> fault;
    try {
      engine.Synthesize(kVoice, Text{row.text, false}, r, stop);
    } catch (const kelvora::Error& e) {
      fault = e.fault();
    }
    switch (row.expect) {
      case Expect::Sound:
        EXPECT_FALSE(fault);
        EXPECT_GT(r.pcm.size(), 8000u);
        EXPECT_GT(Peak(r.pcm), 0.1f);
        if (!row.words.empty()) {
          EXPECT_EQ(r.Words(), row.words);
        }
        break;
      case Expect::Silence:
        EXPECT_FALSE(fault);
        EXPECT_TRUE(r.pcm.empty());
        EXPECT_TRUE(r.marks.empty());
        break;
      case Expect::InputError:
        EXPECT_EQ(fault, kelvora::Fault::Input);
        EXPECT_TRUE(r.pcm.empty());
        break;
    }
  }
}

}  // namespace
