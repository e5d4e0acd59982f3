// SPDX-License-Identifier: GPL-3.0-or-later
// The rate scale: rate r speaks at 3^(r/10) times normal speed, for every
// rate, both Russian voices and texts from one word to a hundred.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RateScale.h"
#include "SpeechLib_TLB.h"
#include "Text.h"
#include "Wav.h"

using namespace SpeechLib;
using testsupport::TempDir;

namespace {

double Expected(long rate) { return std::pow(3.0, -static_cast<double>(rate) / 10.0); }

TEST(RateScale, EveryRateMapsToItsPowerOfThree) {
  double previous = 0.0;
  for (long r = -10; r <= 10; ++r) {
    SCOPED_TRACE(r);
    const EngineSpeed s = SpeedForRate(r);
    // The engine keeps one speed; the whole factor is time-stretching.
    EXPECT_EQ(s.wordsPerMinute, SpeedForRate(0).wordsPerMinute);
    EXPECT_NEAR(s.stretch, 1.0 / Expected(r), 1e-9);
    EXPECT_GT(s.stretch, previous);
    previous = s.stretch;
  }
  EXPECT_EQ(SpeedForRate(0).stretch, 1.0);
}

const std::vector<std::pair<const char*, std::u16string>> kTexts = {
    {"one word", u"электрификация"},
    {"sentence",
     u"Съешь же ещё этих мягких французских булок, да выпей чаю, а потом немного отдохни в саду."},
    {"hundred words",
     u"Осенью в нашем лесу становится тихо и светло. Листья на берёзах желтеют, а на осинах "
     u"краснеют, и ветер медленно срывает их с веток. Птицы собираются в стаи и улетают на юг, "
     u"туда, где тепло и много корма. Белки запасают орехи и грибы, прячут их в дуплах и под "
     u"корнями старых деревьев. Ёж готовит себе тёплую нору из сухих листьев и травы. По утрам на "
     u"траве лежит иней, а лужи покрываются тонким льдом. Днём солнце ещё греет, но уже не так, "
     u"как летом. Скоро выпадет первый снег, и лес заснёт до весны, укрытый белым одеялом. Только "
     u"дятел стучит по стволу, да синицы перелетают с ветки на ветку."},
};

// Measured from the first to the last audible sample: the silence eSpeak NG
// adds at the end varies by one output buffer from call to call, which alone
// would be 5% of a short word.
TEST(RateScale, EveryRateHoldsWithinFivePercentForBothRussianVoices) {
  TempDir dir;
  TSpVoice voice;
  const ISpeechObjectTokens voices = voice.GetVoices();
  for (long v = 0; v < 2; ++v) {
    voice.Voice(voices.Item(v));
    for (const auto& [name, text] : kTexts) {
      const auto seconds = [&](long rate) {
        voice.Rate(rate);
        TSpFileStream out;
        const std::string path = dir / "rate.wav";
        out.Open(text::Utf8ToUtf16(path));
        voice.AudioOutputStream(out.DefaultInterface());
        voice.Speak(text);
        out.Close();
        const auto wav = testsupport::ReadWav(path);
        return testsupport::VoicedSeconds(wav.samples, wav.rate);
      };
      const double normal = seconds(0);
      ASSERT_GT(normal, 0.3);
      double slower = 1e30;
      for (long r = -10; r <= 10; ++r) {
        SCOPED_TRACE(testing::Message() << "voice " << v << ", " << name << ", rate " << r);
        const double ratio = seconds(r) / normal;
        EXPECT_NEAR(ratio, Expected(r), 0.05 * Expected(r));
        EXPECT_LT(ratio, slower);
        slower = ratio;
      }
    }
  }
}

}  // namespace
