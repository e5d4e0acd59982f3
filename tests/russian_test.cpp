// SPDX-License-Identifier: GPL-3.0-or-later
// Russian letters to sounds, the stress notation and syllables; the phoneme
// input read back by the real eSpeak NG.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Errors.h"
#include "Letters.h"
#include "Pronunciation.h"
#include "Stress.h"
#include "Subprocess.h"
#include "Syllables.h"
#include "TempDir.h"
#include "Wav.h"

namespace {

std::string IpaOf(const std::string& marked) {
  const russian::MarkedWord w = russian::ParseMarked(marked);
  return russian::Ipa(russian::Transcribe(w.letters, russian::StressOf(w)));
}

struct Case {
  const char* word;
  const char* expected;
};

// Real words with the sounds a reader of Russian expects.
TEST(Transcribe, RealWordsSoundAsRussianIsSpoken) {
  const Case cases[] = {
      // reduction after hard consonants: ɐ right before the stress, ə elsewhere
      {"молок+о", "məɫɐˈko"}, {"сл+ово", "ˈsɫovə"}, {"голов+а", "ɡəɫɐˈva"}, {"огор+од", "ɐɡɐˈrot"},
      // after soft consonants and j; а я at the end as ə, е as ɪ
      {"час+ы", "t͡ɕɪˈsɨ"}, {"яз+ык", "jɪˈzɨk"}, {"д+ыня", "ˈdɨnʲə"}, {"п+оле", "ˈpolʲɪ"},
      {"юл+а", "jʊˈɫa"}, {"+яблоко", "ˈjabɫəkə"},
      // ж ш ц stay hard, ч щ are soft
      {"жен+а", "ʐɨˈna"}, {"цирк", "ˈt͡sɨrk"}, {"шить", "ˈʂɨtʲ"}, {"щ+ука", "ˈɕːukə"},
      // э at the start and after a vowel
      {"+эхо", "ˈɛxə"}, {"эт+аж", "ɪˈtaʂ"}, {"по+эт", "pɐˈɛt"},
      // ё is stressed, with j where no consonant precedes it
      {"ёлка", "ˈjoɫkə"}, {"тётя", "ˈtʲotʲə"},
      // ъ and ь before iotated vowels give j
      {"съезд", "ˈsjest"}, {"подъ+езд", "pɐˈdjest"}, {"объявл+ение", "ɐbjɪˈvlʲenʲɪjɪ"}, {"семь+я", "sʲɪˈmʲja"},
      {"пьёт", "ˈpʲjot"}, {"соловь+и", "səɫɐˈvʲji"},
      // ь softens, and after ж ш does nothing
      {"день", "ˈdʲenʲ"}, {"рожь", "ˈroʂ"},
      // final devoicing and regressive voicing assimilation
      {"дуб", "ˈdup"}, {"сн+ег", "ˈsnʲek"}, {"кр+овь", "ˈkrofʲ"}, {"л+одка", "ˈɫotkə"},
      {"сд+елать", "ˈzdʲeɫətʲ"}, {"вокз+ал", "vɐˈɡzaɫ"}, {"пр+осьба", "ˈprozʲbə"}, {"плацд+арм", "pɫɐˈd͡zdarm"},
      // в is devoiced but voices nothing before it
      {"вс+ё", "ˈfsʲo"}, {"св+ет", "ˈsvʲet"},
      // clusters read as one sound, silent consonants
      {"сч+астье", "ˈɕːastʲjɪ"}, {"мужч+ина", "mʊˈɕːinə"}, {"м+ыться", "ˈmɨt͡sə"}, {"м+ягкий", "ˈmʲaxkʲɪj"},
      {"ч+естный", "ˈt͡ɕesnɨj"}, {"с+олнце", "ˈsont͡sɨ"},
      // the stress mark sits before the stressed syllable
      {"м+айка", "ˈmajkə"}, {"май+ор", "mɐˈjor"},
  };
  for (const Case& c : cases) EXPECT_EQ(IpaOf(c.word), c.expected) << c.word;
}

TEST(Transcribe, StressMovesTheReduction) {
  EXPECT_EQ(IpaOf("з+амок"), "ˈzamək");
  EXPECT_EQ(IpaOf("зам+ок"), "zɐˈmok");
  EXPECT_EQ(IpaOf("п+акута"), "ˈpakʊtə");
  EXPECT_EQ(IpaOf("пак+ута"), "pɐˈkutə");
  EXPECT_EQ(IpaOf("пакут+а"), "pəkʊˈta");
}

TEST(Stress, NotationReadsAndWrites) {
  const russian::MarkedWord w = russian::ParseMarked("ПАК+УТА");
  EXPECT_EQ(russian::Encode(w.letters), "пакута");
  EXPECT_EQ(w.stress, 1);
  EXPECT_EQ(russian::Mark(w.letters, 2), "пакут+а");
  EXPECT_EQ(russian::CountSyllables(w.letters), 3);
  EXPECT_EQ(russian::StripMarks("Пак+Ута и C++, 2+2"), "ПакУта и C++, 2+2");
  EXPECT_TRUE(russian::HasMarks("слово пак+ута"));
  EXPECT_FALSE(russian::HasMarks("C++ и 2+2"));
  EXPECT_EQ(russian::StressOf(russian::ParseMarked("ёлочка")), 0);
  EXPECT_EQ(russian::StressOf(russian::ParseMarked("кот")), 0);
}

TEST(Stress, BadMarksAreRefusedNamingTheWord) {
  using testsupport::ThrowsErrorNaming;
  const auto in = kelvora::Fault::Input;
  EXPECT_TRUE(ThrowsErrorNaming([] { russian::ParseMarked("па+кута"); }, in, {"«па+кута»", "не перед гласной"}));
  EXPECT_TRUE(ThrowsErrorNaming([] { russian::ParseMarked("п+ак+ута"); }, in, {"«п+ак+ута»"}));
  EXPECT_TRUE(ThrowsErrorNaming([] { russian::ParseMarked("пакута+"); }, in, {"«пакута+»"}));
  EXPECT_TRUE(ThrowsErrorNaming([] { russian::ParseMarked("pak+uta"); }, in, {"«pak+uta»"}));
  EXPECT_TRUE(ThrowsErrorNaming([] { russian::StressOf(russian::ParseMarked("пакута")); }, in,
                                {"«пакута»", "не отмечено ударение"}));
  EXPECT_TRUE(ThrowsErrorNaming([] { russian::StressOf(russian::ParseMarked("ёлк+а")); }, in, {"«ёлк+а»", "«ё»"}));
}

TEST(Syllables, DividedOnVowelsWithRisingSonority) {
  const Case cases[] = {{"кошка", "ко-шка"},   {"сестра", "се-стра"},       {"семья", "се-мья"},
                        {"майка", "май-ка"},   {"майор", "ма-йор"},         {"карта", "кар-та"},
                        {"сумка", "сум-ка"},   {"комната", "ко-мна-та"},    {"подъезд", "по-дъезд"},
                        {"поэт", "по-эт"},     {"взгляд", "взгляд"},        {"ааа", "а-а-а"}};
  for (const Case& c : cases) EXPECT_EQ(russian::Hyphenate(russian::WordLetters(c.word)), c.expected) << c.word;
}

TEST(Espeak, TextKeepsUnmarkedWordsAndConvertsMarkedOnes) {
  EXPECT_EQ(russian::EspeakText("Привет, Пак+ута!"), "Привет, [[p|a|k|'u|t|@]]!");
  EXPECT_EQ(russian::EspeakText("C++ и кот"), "C++ и кот");
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { russian::EspeakText("кот па+кута"); }, kelvora::Fault::Input,
                                             {"«па+кута»"}));
}

// --- eSpeak NG itself -------------------------------------------------------

std::string EspeakReads(const std::string& input) {
  const testsupport::Outcome o = testsupport::Run(KELVORA_ESPEAK_NG, {"-v", "ru", "-q", "-x", input});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string out = o.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

// What we gave eSpeak, as its -x prints it: no brackets, no separators.
std::string AsPrinted(const std::string& input) {
  std::string s = input.substr(2, input.size() - 4);
  std::erase(s, '|');
  return s;
}

// The 0-based vowel that eSpeak's rendering stresses: vowels before its
// primary stress mark, read with the codes we write. eSpeak's own
// epenthetic "@-" and the silent I^ are not syllables.
int StressedVowelIn(const std::string& printed) {
  std::string s = printed;
  for (std::size_t at; (at = s.find("@-")) != std::string::npos;) s.erase(at, 2);
  for (std::size_t at; (at = s.find("I^")) != std::string::npos;) s.erase(at, 2);
  const std::size_t mark = s.find('\'');
  if (mark == std::string::npos) return -1;
  int vowels = 0;
  for (std::size_t i = 0; i < mark; ++i)
    if (std::string_view("Aoue8EiyaI@").find(s[i]) != std::string_view::npos) ++vowels;
  // ';' after a consonant and '#', '^' are part of consonant codes, and no
  // consonant code uses a vowel letter: "tS;" holds none.
  return vowels;
}

TEST(Espeak, ReadsEveryStressPositionWhereItIsPut) {
  // Two words per length: open syllables, and soft consonants, j, clusters.
  const char* words[] = {"бара",       "пьюля",       "пакута",       "веньюгарь",
                         "маливока",   "дрязгобеля",  "тобанирута",   "щемявьюкосанть"};
  for (const char* word : words) {
    const std::u32string letters = russian::WordLetters(word);
    const int syllables = russian::CountSyllables(letters);
    ASSERT_GE(syllables, 2);
    ASSERT_LE(syllables, 5);
    for (int stress = 0; stress < syllables; ++stress) {
      const std::string input = russian::EspeakPhonemes(russian::Transcribe(letters, stress));
      const std::string printed = EspeakReads(input);
      EXPECT_EQ(StressedVowelIn(printed), stress) << russian::Mark(letters, stress) << " " << input << " -> " << printed;
      // Every code we write is one eSpeak knows: it prints them back as they are.
      std::string withoutEpenthesis = printed;
      for (std::size_t at; (at = withoutEpenthesis.find("@-")) != std::string::npos;) withoutEpenthesis.erase(at, 2);
      EXPECT_EQ(withoutEpenthesis, AsPrinted(input)) << russian::Mark(letters, stress);
    }
  }
}

// Where the sound's energy lies, from 0 (its first loud sample) to 1 (its last).
double EnergyCentre(const std::vector<float>& s) {
  float peak = 0;
  for (const float x : s) peak = std::max(peak, std::abs(x));
  std::size_t first = s.size(), last = 0;
  double sum = 0, weighted = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) > 0.05f * peak) {
      first = std::min(first, i);
      last = i;
    }
    sum += static_cast<double>(s[i]) * s[i];
    weighted += static_cast<double>(i) * s[i] * s[i];
  }
  return (weighted / sum - static_cast<double>(first)) / static_cast<double>(last - first);
}

TEST(Espeak, TheStressIsHeard) {
  testsupport::TempDir dir;
  for (const char* word : {"пакута", "маливока"}) {
    const std::u32string letters = russian::WordLetters(word);
    const int last = russian::CountSyllables(letters) - 1;
    std::vector<testsupport::Wav> wavs;
    for (const int stress : {0, last}) {
      const std::string file = dir / (std::to_string(stress) + ".wav");
      const std::string input = russian::EspeakPhonemes(russian::Transcribe(letters, stress));
      const testsupport::Outcome o = testsupport::Run(KELVORA_ESPEAK_NG, {"-v", "ru", "-w", file, input});
      ASSERT_EQ(o.status, 0) << o.err;
      wavs.push_back(testsupport::ReadWav(file));
      ASSERT_TRUE(wavs.back().ok);
      ASSERT_GT(testsupport::Rms(wavs.back().samples), 0.01);
    }
    EXPECT_NE(wavs[0].samples, wavs[1].samples) << word;
    // A stressed vowel is longer and louder: the energy moves with the stress.
    EXPECT_LT(EnergyCentre(wavs[0].samples) + 0.05, EnergyCentre(wavs[1].samples)) << word;
  }
}

}  // namespace
