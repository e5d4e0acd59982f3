// SPDX-License-Identifier: GPL-3.0-or-later
// The rate scale: rate r speaks at 3^(r/10) times normal speed, for every
// rate, every engine's Russian voices and texts from one word to a hundred.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files.h"
#include "Registry.h"
#include "Wav.h"

using testsupport::TempDir;

namespace {

double Expected(int rate) { return std::pow(3.0, -static_cast<double>(rate) / 10.0); }

const std::vector<std::pair<const char*, std::string>> kTexts = {
    {"one word", "электрификация"},
    {"sentence",
     "Съешь же ещё этих мягких французских булок, да выпей чаю, а потом немного отдохни в саду."},
    {"hundred words",
     "Осенью в нашем лесу становится тихо и светло. Листья на берёзах желтеют, а на осинах "
     "краснеют, и ветер медленно срывает их с веток. Птицы собираются в стаи и улетают на юг, "
     "туда, где тепло и много корма. Белки запасают орехи и грибы, прячут их в дуплах и под "
     "корнями старых деревьев. Ёж готовит себе тёплую нору из сухих листьев и травы. По утрам на "
     "траве лежит иней, а лужи покрываются тонким льдом. Днём солнце ещё греет, но уже не так, "
     "как летом. Скоро выпадет первый снег, и лес заснёт до весны, укрытый белым одеялом. Только "
     "дятел стучит по стволу, да синицы перелетают с ветки на ветку."},
};

// Measured from the first to the last audible sample: the silence eSpeak NG
// adds at the end varies by one output buffer from call to call, which alone
// would be 5% of a short word.
TEST(RateScale, EveryRateHoldsWithinFivePercentForEveryRussianVoice) {
  TempDir dir;
  const std::atomic<bool> goOn{false};
  // Both Russian voices of eSpeak NG, and Festival's recorded one.
  const auto& voices = engines::Registry::Get().Voices();
  for (const std::string& voice : {voices[0].id, voices[1].id, std::string("festival/msu_ru_nsh_clunits")}) {
    ASSERT_TRUE(engines::Registry::Get().Find(voice)) << voice;
    for (const auto& [name, text] : kTexts) {
      const auto seconds = [&](int rate) {
        const std::string path = dir / "rate.wav";
        render::RenderFile(text, path, {voice, rate, 100}, {}, goOn);
        const auto wav = testsupport::ReadWav(path);
        return testsupport::VoicedSeconds(wav.samples, wav.rate);
      };
      const double normal = seconds(0);
      ASSERT_GT(normal, 0.3);
      double slower = 1e30;
      for (int r = -10; r <= 10; ++r) {
        SCOPED_TRACE(testing::Message() << voice << ", " << name << ", rate " << r);
        const double ratio = seconds(r) / normal;
        EXPECT_NEAR(ratio, Expected(r), 0.05 * Expected(r));
        EXPECT_LT(ratio, slower);
        slower = ratio;
      }
    }
  }
}

}  // namespace
