// SPDX-License-Identifier: GPL-3.0-or-later
// TextGrids from an engine's marks: where samples land in the file, the
// tiers, the file's bytes, and Praat reading them.

#include <gtest/gtest.h>
#include <sonic.h>
#include <soxr.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <sstream>

#include "Errors.h"
#include "Praat.h"
#include "Subprocess.h"
#include "Syllables.h"
#include "TempDir.h"
#include "TextGrid.h"
#include "Tiers.h"

namespace {

using engines::Mark;
using Kind = engines::Mark::Kind;

// Marks for the cases: W is a word, P a phone, and S a phone with its last field true; the stress
// tier puts one point at the middle of each S phone as placed in the file, e.g. S(20, "a") then
// P(40, …) gives a point at 30.
Mark W(std::int64_t sample, std::string word) { return {Kind::Word, sample, std::move(word), false}; }
Mark P(std::int64_t sample, std::string ipa) { return {Kind::Phone, sample, std::move(ipa), false}; }
Mark S(std::int64_t sample, std::string ipa) { return {Kind::Phone, sample, std::move(ipa), true}; }

// ---------------------------------------------------------------------------
// Syllables

std::string Syllabified(const std::vector<std::string>& phones) {
  // The hyphen goes before each phone whose index is a syllable start, except index 0. starts is
  // walked in step with phones, so it is read in ascending order, e.g. starts {0, 2} over m a m a
  // gives "ma-ma".
  const std::vector<std::size_t> starts = timing::SyllableStarts(phones);
  std::string out;
  for (std::size_t i = 0, k = 0; i < phones.size(); ++i) {
    if (k < starts.size() && starts[k] == i) {
      if (i > 0) out += '-';
      ++k;
    }
    out += phones[i];
  }
  return out;
}

// The expected splits: a cluster whose sonority rises goes whole to the next syllable ("ka-plʲa",
// "ko-mnʌ-ta"), and one that falls is cut where it falls ("kor-ka", "bodr-stvʌ"). Modifier phones
// "ʲ" and "ː" stay with the phone before them. A syllabic "l̩" counts as a nucleus, a word without
// one stays whole ("tss"), and no phones gives "".
TEST(Syllables, RisingSonorityOnRussianWords) {
  const struct {
    const char* word;
    std::vector<std::string> phones;  // as eSpeak NG labels them
    const char* expected;
  } cases[] = {
      {"мама", {"m", "a", "m", "a"}, "ma-ma"},
      {"сестра", {"sʲ", "i", "s", "t", "r", "ɑ"}, "sʲi-strɑ"},
      {"капля", {"k", "a", "p", "lʲ", "a"}, "ka-plʲa"},
      {"отбыть", {"ʌ", "d", "b", "ɨ", "tʲ"}, "ʌ-dbɨtʲ"},
      {"волна", {"v", "ʌ", "ɭ", "n", "ɑ"}, "vʌ-ɭnɑ"},
      {"комната", {"k", "o", "m", "n", "ʌ", "t", "a"}, "ko-mnʌ-ta"},
      {"касса", {"k", "ɑ", "s", "s", "a"}, "kɑ-ssa"},
      {"корка", {"k", "o", "r", "k", "a"}, "kor-ka"},
      {"лампа", {"ɭ", "ɑ", "m", "p", "a"}, "ɭɑm-pa"},
      {"война", {"v", "ʌ", "j", "n", "ɑ"}, "vʌj-nɑ"},
      {"район", {"r", "ʌ", "j", "o", "n"}, "rʌ-jon"},
      {"бодрствовать", {"b", "o", "d", "r", "s", "t", "v", "ʌ", "v", "ʌ", "tʲ"}, "bodr-stvʌ-vʌtʲ"},
      // eSpeak NG gives palatalization as a phone of its own, and "я" as one phone.
      {"Андрей", {"ʌ", "n", "d", "ʲ", "r", "ʲ", "e", "j"}, "ʌn-dʲrʲej"},
      {"тёплая", {"tʲ", "ɵ", "p", "ɭ", "ʌ", "ja"}, "tʲɵ-pɭʌ-ja"},
      {"аа", {"a", "ː", "t", "a"}, "aː-ta"},
      {"вълк", {"v", "l̩", "k", "a"}, "vl̩-ka"},
      {"тсс", {"t", "s", "s"}, "tss"},
      {"а", {"a"}, "a"},
      {"", {}, ""},
  };
  // The Cyrillic word names the failing row.
  for (const auto& c : cases) EXPECT_EQ(Syllabified(c.phones), c.expected) << c.word;
}

// ---------------------------------------------------------------------------
// Tiers from marks

// A tier as "start label|start label|...|end" in file samples, labels left
// out where empty; a point tier as "sample label|...".
std::string Show(const timing::Tier& tier, int rate) {
  // Converts seconds back to file samples by rounding t × rate, so with a 1000 Hz rate 0.06 s
  // prints as "60".
  const auto at = [&](double t) { return std::to_string(std::llround(t * rate)); };
  std::string out;
  // An interval tier prints each start and its label, then the last end. With no intervals it
  // prints "none" in place of that end.
  if (const auto* t = std::get_if<timing::IntervalTier>(&tier)) {
    for (const timing::Interval& i : t->intervals) out += at(i.xmin) + (i.text.empty() ? "" : " " + i.text) + "|";
    out += t->intervals.empty() ? "none" : at(t->intervals.back().xmax);
  } else {
    for (const timing::Point& p : std::get<timing::PointTier>(tier).points)
      out += (out.empty() ? "" : "|") + at(p.time) + " " + p.mark;
  }
  return out;
}

// One row of the tier table: marks as the engine gives them, what the four tiers must show, and
// how the engine's samples map into the file.
struct TierCase {
  const char* name;
  std::vector<Mark> marks;
  // Samples the engine produced; marks beyond this count are dropped, as in "marks past the end of
  // the samples", where the phones at 50 and 46 leave no trace.
  std::int64_t engineSamples;
  // Engine rate, file rate, speed, offset in file samples and file frames, in that order as the
  // cases use them.
  timing::SampleMap map;
  // Syllables given from outside, each as a first phone index and its text; when empty, the rule
  // in SyllableStarts divides the word, as the last two rows compare.
  std::vector<timing::Syllable> syllables;
  // Expected renderings from Show for the words, syllables, phones and stress tiers.
  const char *words, *syllablesTier, *phones, *stress;
};

// Rates of 1000 Hz keep the samples readable as milliseconds.
const std::vector<TierCase>& TierCases() {
  // In the first row the word mark at 0 is moved to 10, where its first non-empty phone begins,
  // and it ends at 60, where the silent phone begins; 60 to 80 stays an empty interval up to the
  // file's end. "word marks only" keeps the words but leaves the syllables and phones tiers one
  // empty interval over the whole file. In "stretched, resampled and trimmed" engine sample 2
  // lands at 2 × 4 − 20, below zero, so the phone is clamped to start at 0.
  static const std::vector<TierCase> cases{
      {"a word between pauses",
       {W(0, "мама"), P(0, ""), P(10, "m"), S(20, "a"), P(40, "m"), P(50, "a"), P(60, "")},
       80, {1000, 1000, 1.0, 0, 80}, {},
       "0|10 мама|60|80", "0|10 ma|40 ma|60|80", "0|10 m|20 a|40 m|50 a|60|80", "30 a"},
      // eSpeak NG marks a word up to 50 ms early, inside the vowel before;
      // a word without a vowel leans on the next one.
      {"marks as eSpeak NG gives them",
       {W(0, "В"), P(5, "v"), W(18, "Москве"), P(19, "m"), P(25, "ʌ"), P(30, "s"), P(35, "k"), P(40, "v"), P(45, "ʲ"),
        S(50, "e"), W(55, "тёплая"), P(60, "tʲ"), S(70, "ɵ"), P(80, "p"), P(85, "ɭ"), P(90, "ʌ"), P(95, "ja"),
        P(105, ""), P(120, "")},
       120, {1000, 1000, 1.0, 0, 130}, {},
       "0|5 В|19 Москве|60 тёплая|105|130", "0|5 vmʌ|30 skvʲe|60 tʲɵ|80 pɭʌ|95 ja|105|130",
       "0|5 v|19 m|25 ʌ|30 s|35 k|40 v|45 ʲ|50 e|60 tʲ|70 ɵ|80 p|85 ɭ|90 ʌ|95 ja|105|130", "55 e|75 ɵ"},
      // eSpeak NG's silent phones inside a word.
      {"a pause inside a word",
       {W(0, "бодрствовать"), P(0, "b"), S(10, "o"), P(20, "d"), P(30, ""), P(35, "r"), P(40, "s"), P(45, "t"), P(50, "v"),
        P(55, "ʌ"), P(60, "v"), P(65, "ʌ"), P(70, "tʲ"), P(80, "")},
       80, {1000, 1000, 1.0, 0, 90}, {},
       "0 бодрствовать|80|90", "0 bodr|40 stvʌ|60 vʌtʲ|80|90", "0 b|10 o|20 d|30|35 r|40 s|45 t|50 v|55 ʌ|60 v|65 ʌ|70 tʲ|80|90",
       "15 o"},
      {"marks past the end of the samples",
       {P(0, "d"), W(0, "да"), S(10, "a"), P(30, ""), P(50, ""), W(45, "нет"), P(46, "n")},
       40, {1000, 1000, 1.0, 0, 40}, {},
       "0 да|30|40", "0 da|30|40", "0 d|10 a|30|40", "20 a"},
      {"word marks only",
       {W(10, "один"), W(30, "два")},
       50, {1000, 1000, 1.0, 0, 60}, {},
       "0|10 один|30 два|50|60", "0|60", "0|60", ""},
      {"nothing said", {}, 0, {1000, 1000, 1.0, 0, 25}, {}, "0|25", "0|25", "0|25", ""},
      {"quotes and zero-length phones",
       {W(0, "\"ну\""), P(0, "n"), P(10, "ʔ"), S(10, "u"), P(20, ""), P(20, "")},
       30, {1000, 1000, 1.0, 0, 30}, {},
       "0 \"ну\"|20|30", "0 nu|20|30", "0 n|10 u|20|30", "15 u"},
      // 4 file samples to an engine sample, the first 20 cut off.
      {"stretched, resampled and trimmed",
       {W(0, "а"), P(0, ""), S(2, "a"), P(10, "")},
       15, {1000, 2000, 0.5, -20, 50}, {},
       "0 а|20|50", "0 a|20|50", "0 a|20|50", "10 a"},
      {"leading silence",
       {W(0, "а"), S(0, "a"), P(10, "")},
       15, {1000, 1000, 1.0, 7, 30}, {},
       "0|7 а|17|30", "0|7 a|17|30", "0|7 a|17|30", "12 a"},
      {"generated syllables",
       {W(0, "окба"), P(0, "o"), P(10, "k"), P(20, "b"), P(30, "a"), P(40, "")},
       40, {1000, 1000, 1.0, 0, 40}, {{0, "ок"}, {2, "ба"}},
       "0 окба|40", "0 ок|20 ба|40", "0 o|10 k|20 b|30 a|40", ""},
      {"the same syllables by the rule",
       {W(0, "окба"), P(0, "o"), P(10, "k"), P(20, "b"), P(30, "a"), P(40, "")},
       40, {1000, 1000, 1.0, 0, 40}, {},
       "0 окба|40", "0 o|10 kba|40", "0 o|10 k|20 b|30 a|40", ""},
  };
  // The same static table feeds FromMarks, Praat's reading and SampleGrid.
  return cases;
}

TEST(Tiers, FromMarks) {
  for (const TierCase& c : TierCases()) {
    SCOPED_TRACE(c.name);
    // The last argument passes the row's own syllables, which are empty in most rows.
    const timing::TextGrid grid = timing::BuildTextGrid(c.marks, c.engineSamples, c.map, c.syllables);
    ASSERT_EQ(grid.tiers.size(), 4u);
    EXPECT_EQ(grid.xmin, 0.0);
    // The grid always spans the whole file, frames / outRate seconds, whatever the marks cover.
    EXPECT_EQ(grid.xmax, static_cast<double>(c.map.frames) / c.map.outRate);
    EXPECT_EQ(Show(grid.tiers[0], c.map.outRate), c.words);
    EXPECT_EQ(Show(grid.tiers[1], c.map.outRate), c.syllablesTier);
    EXPECT_EQ(Show(grid.tiers[2], c.map.outRate), c.phones);
    EXPECT_EQ(Show(grid.tiers[3], c.map.outRate), c.stress);
    EXPECT_NO_THROW(timing::FormatTextGrid(grid));  // which refuses what Praat would
  }
}

// With zero frames there is no file to time, so building is refused with an input fault whose
// message names TextGrid.
TEST(Tiers, AFileWithoutSamplesHasNoGrid) {
  EXPECT_TRUE(testsupport::ThrowsErrorNaming(
      [] { timing::BuildTextGrid(std::vector<Mark>{W(0, "а")}, 100, {22050, 22050, 1.0, 0, 0}); },
      kelvora::Fault::Input, {"TextGrid"}));
}

// ---------------------------------------------------------------------------
// The sample map against libsoxr and libsonic themselves

constexpr int kEngineRate = 22050;

// Speech-like bursts (a 120 Hz harmonic complex) in silence.
struct Burst {
  // Converted to sample indices at kEngineRate, so 0.20 is sample 4410.
  double from, to;  // seconds at the engine's rate
};
// Gaps of 0.40 s and 0.45 s between bursts are far longer than the 50 ms of quiet that Edges
// needs, so each burst gives exactly two edges.
const Burst kBursts[] = {{0.20, 0.60}, {1.00, 1.35}, {1.80, 2.50}};
constexpr double kSignalSeconds = 3.0;

std::vector<float> BurstSignal() {
  // 3.0 × 22050 gives 66150 samples of silence before the bursts are written in.
  std::vector<float> s(static_cast<std::size_t>(kSignalSeconds * kEngineRate), 0.0f);
  for (const Burst& b : kBursts)
    for (auto i = static_cast<std::size_t>(b.from * kEngineRate); i < static_cast<std::size_t>(b.to * kEngineRate); ++i) {
      const double t = static_cast<double>(i) / kEngineRate;
      double v = 0;
      // Eight harmonics of 120 Hz, each weighted 1/h; 0.3 keeps their sum well within [-1, 1] and
      // far above Edges' 0.02 threshold.
      for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * 120.0 * h * t) / h;
      s[i] = static_cast<float>(0.3 * v);
    }
  return s;
}

// What the rendering layer does: libsoxr's high quality, then libsonic.
std::vector<float> Render(const std::vector<float>& in, int outRate, double speed) {
  // Room for the rate ratio plus 1024 samples of slack; soxr_oneshot writes at most this many and
  // reports the count in made.
  std::vector<float> resampled(in.size() * static_cast<std::size_t>(outRate) / kEngineRate + 1024);
  std::size_t made = 0;
  // Interleaved 32-bit float in and out, one channel, at libsoxr's high-quality setting.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_error_t error = soxr_oneshot(kEngineRate, outRate, 1, in.data(), in.size(), nullptr, resampled.data(),
                                          resampled.size(), &made, &io, &quality, nullptr);
  EXPECT_EQ(error, nullptr);
  // Keeps only the samples libsoxr actually produced, so out.size() is the true frame count.
  resampled.resize(made);
  // At speed 1 libsonic is skipped, so only resampling moves the edges.
  if (speed == 1.0) return resampled;
  sonicStream sonic = sonicCreateStream(outRate, 1);
  sonicSetSpeed(sonic, static_cast<float>(speed));
  sonicWriteFloatToStream(sonic, resampled.data(), static_cast<int>(resampled.size()));
  // Flushing makes libsonic emit the samples it is still holding, so the whole signal is read
  // below.
  sonicFlushStream(sonic);
  std::vector<float> out(static_cast<std::size_t>(sonicSamplesAvailable(sonic)));
  out.resize(static_cast<std::size_t>(sonicReadFloatFromStream(sonic, out.data(), static_cast<int>(out.size()))));
  sonicDestroyStream(sonic);
  return out;
}

// Where sound begins and ends after at least 50 ms of quiet, in samples.
std::vector<std::int64_t> Edges(const std::vector<float>& s, int rate) {
  std::vector<std::int64_t> edges;
  // 50 ms as a sample count, truncated: 1102 at 22050 Hz, 400 at 8000 Hz.
  const auto quiet = static_cast<std::int64_t>(0.05 * rate);
  bool sounding = false;
  std::int64_t lastLoud = -quiet;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(s.size()); ++i) {
    const bool loud = std::fabs(s[static_cast<std::size_t>(i)]) > 0.02f;
    // An onset is the first sample above 0.02 after quiet.
    if (loud && !sounding) edges.push_back(i), sounding = true;
    if (loud) lastLoud = i;
    // An offset is one past the last loud sample, recorded only once the quiet has lasted the full
    // 50 ms, so short dips inside a burst do not split it.
    if (sounding && i - lastLoud >= quiet) edges.push_back(lastLoud + 1), sounding = false;
  }
  // A sound still going at the end of the buffer is closed there.
  if (sounding) edges.push_back(lastLoud + 1);
  return edges;
}

TEST(SampleMap, FollowsResamplingAndStretching) {
  const std::vector<float> signal = BurstSignal();
  // Found the same way as in the output, to the sample or two.
  const std::vector<std::int64_t> engineEdges = Edges(signal, kEngineRate);
  // Two edges per burst, six in all, before any rendering is judged.
  ASSERT_EQ(engineEdges.size(), 2 * std::size(kBursts));
  for (std::size_t k = 0; k < engineEdges.size(); ++k)
    ASSERT_NEAR(static_cast<double>(engineEdges[k]), (k % 2 ? kBursts[k / 2].to : kBursts[k / 2].from) * kEngineRate, 2);
  const auto length = static_cast<std::int64_t>(signal.size());
  for (const int outRate : {8000, 16000, 48000}) {
    for (const int r : {-10, 0, 10}) {
      // r of -10, 0 and 10 give speeds 1/3, 1 and 3.
      const double speed = std::pow(3.0, r / 10.0);
      SCOPED_TRACE(std::to_string(outRate) + " Hz, rate " + std::to_string(r));
      const std::vector<float> out = Render(signal, outRate, speed);
      const auto frames = static_cast<std::int64_t>(out.size());
      // counted carries the measured lengths before and after rendering, so its ratio comes from
      // the samples actually made; reckoned has only rates and speed to go on.
      const timing::SampleMap counted{kEngineRate, outRate, speed, 0, frames, length, frames};
      const timing::SampleMap reckoned{kEngineRate, outRate, speed, 0, frames};
      // libsoxr keeps time to a sample; libsonic moves an edge by up to a
      // pitch period at the lowest pitch it looks for, and more when it
      // repeats periods to slow down.
      const double tolerance = r == 0 ? 1e-3 : speed > 1 ? 1.0 / SONIC_MIN_PITCH : 1.5 / SONIC_MIN_PITCH;
      const std::vector<std::int64_t> edges = Edges(out, outRate);
      ASSERT_EQ(edges.size(), engineEdges.size());
      for (std::size_t k = 0; k < edges.size(); ++k) {
        const double heard = static_cast<double>(edges[k]) / outRate;
        EXPECT_NEAR(counted.Seconds(engineEdges[k]), heard, tolerance) << "edge " << k;
        // Without libsonic, rates alone must place the edges, so reckoned is checked too.
        if (r == 0) {
          EXPECT_NEAR(reckoned.Seconds(engineEdges[k]), heard, tolerance) << "edge " << k;
        }
      }
      if (r == 0) {
        // At speed 1 the engine's full length maps onto exactly the frames libsoxr returned.
        EXPECT_EQ(reckoned.Sample(length), frames);
      }
    }
  }
}

TEST(SampleMap, KeepsWithinTheFile) {
  // An offset of -4800 at 48000 Hz cuts the first 0.1 s. Engine sample 22050, one second, becomes
  // 48000 − 4800 = 43200, while negative results clamp to 0 and results past the end clamp to
  // 96000 frames, which are 2.0 s.
  const timing::SampleMap trimmed{22050, 48000, 1.0, -4800, 96000};
  EXPECT_EQ(trimmed.Sample(0), 0);
  EXPECT_EQ(trimmed.Sample(-5), 0);
  EXPECT_EQ(trimmed.Sample(22050), 43200);
  EXPECT_EQ(trimmed.Sample(1'000'000), 96000);
  EXPECT_EQ(trimmed.Seconds(1'000'000), 2.0);
  EXPECT_EQ(trimmed.Duration(), 2.0);
  // Hours into a text the position is still the exact rounded fraction.
  const std::int64_t hours = std::int64_t{22050} * 3600 * 30 + 7;
  const timing::SampleMap long_{22050, 16000, 1.0, 0, std::int64_t{1} << 40};
  // (x × 2 + d) / (2d) is x / d rounded half up in integers, which the map must match exactly.
  EXPECT_EQ(long_.Sample(hours), (hours * 16000 * 2 + 22050) / (2 * 22050));
  const timing::SampleMap faster{22050, 22050, 3.0, 0, std::int64_t{1} << 40};
  // At speed 3 and equal rates, (hours + 1) / 3 is hours / 3 rounded to the nearest.
  EXPECT_EQ(faster.Sample(hours), (hours + 1) / 3);
  const timing::SampleMap counted{22050, 8000, 1.0 / 3, 0, std::int64_t{1} << 40, 22050 * 3, 72358};
  // With counted lengths the ratio is 72358 file frames to 66150 engine samples, again rounded
  // half up.
  EXPECT_EQ(counted.Sample(hours), (hours * 72358 * 2 + 22050 * 3) / (2 * 22050 * 3));
}

// ---------------------------------------------------------------------------
// The file

const timing::TextGrid& SampleGrid() {
  // Built once from the second row's marks, but at 44100 Hz with speed 3^0.3, an offset of 441 and
  // 300000 frames, so times become long fractions; 300000 / 44100 gives the xmax checked in
  // DecimalPointWhateverTheLocale.
  static const timing::TextGrid grid = [] {
    const TierCase& c = TierCases()[1];
    return timing::BuildTextGrid(c.marks, c.engineSamples, {22050, 44100, std::pow(3.0, 0.3), 441, 300000});
  }();
  return grid;
}

TEST(TextGridFile, BeginsAsPraatWritesIt) {
  // 6000 frames at 8000 Hz make xmax 0.75. The head must match Praat's long text format byte for
  // byte, including the space after each value.
  const std::string bytes = timing::FormatTextGrid(timing::BuildTextGrid({}, 0, {1000, 8000, 1.0, 0, 6000}));
  const std::string head =
      "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0 \nxmax = 0.75 \ntiers? <exists> \n"
      "size = 4 \nitem []: \n    item [1]:\n        class = \"IntervalTier\" \n        name = \"words\" \n";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
}

TEST(TextGridFile, TimesReadBackToTheSample) {
  for (const int rate : {8000, 11025, 16000, 22050, 44100, 48000}) {
    // Every sample of the first seconds, then ever larger ones up to four hours.
    for (std::int64_t k = 0; k < 4 * 3600 * std::int64_t{rate}; k = k < 3 * rate ? k + 1 : k * 5 / 4) {
      const double t = static_cast<double>(k) / rate;
      const std::string text = timing::FormatNumber(t);
      const double back = std::strtod(text.c_str(), nullptr);
      // The text must read back as the very same double and round to the same sample, in no more
      // than 23 characters.
      ASSERT_EQ(back, t) << text;
      ASSERT_EQ(std::llround(back * rate), k) << text;
      ASSERT_LE(text.size(), 23u) << text;
    }
  }
}

TEST(TextGridFile, SameInputSameBytes) {
  const TierCase& c = TierCases()[1];
  const timing::SampleMap map{22050, 48000, std::pow(3.0, -1.0), 0, 400000};
  // One grid formatted in memory and two written to disk must all be the same bytes.
  const std::string once = timing::FormatTextGrid(timing::BuildTextGrid(c.marks, c.engineSamples, map));
  testsupport::TempDir dir;
  timing::WriteTextGrid(dir / "a.TextGrid", timing::BuildTextGrid(c.marks, c.engineSamples, map));
  timing::WriteTextGrid(dir / "b.TextGrid", timing::BuildTextGrid(c.marks, c.engineSamples, map));
  EXPECT_EQ(testsupport::ReadFile(dir / "a.TextGrid"), once);
  EXPECT_EQ(testsupport::ReadFile(dir / "b.TextGrid"), once);
  // The file must not start with a UTF-8 byte order mark.
  EXPECT_NE(once.substr(0, 3), "\xEF\xBB\xBF");
}

// A comma locale as glibc has it: installed, or built for this test. The
// locale the test started in comes back after, messages' language with it.
class CommaLocale {
 public:
  // The name returned by setlocale is copied at once, since later setlocale calls may overwrite
  // the string it points to.
  CommaLocale() : before_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "ru_RU.utf8", "de_DE.utf8"})
      if (std::setlocale(LC_ALL, name)) {
        Found(name);
        return;
      }
    // Failing every installed name, localedef builds ru_RU into the temporary folder; if that
    // fails name_ stays empty and the test is skipped.
    const std::string folder = built_ / "locales";
    std::filesystem::create_directory(folder);
    if (testsupport::Run("/usr/bin/localedef", {"-i", "ru_RU", "-f", "UTF-8", folder + "/ru_RU.UTF-8"}).status != 0)
      return;
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8")) Found("ru_RU.UTF-8");
  }
  ~CommaLocale() {
    std::locale::global(std::locale::classic());  // this sets the C locale's categories too
    ::unsetenv("LOCPATH");
    // LOCPATH is cleared before the old locale is restored, so the name is found where it was
    // found at the start.
    std::setlocale(LC_ALL, before_.c_str());
  }
  const std::string& name() const { return name_; }

 private:
  // Sets both the C++ global locale and, through it, the C library's, and records the name that
  // worked.
  void Found(const char* name) {
    std::locale::global(std::locale(name));
    name_ = name;
  }
  std::string before_;
  // Holds the folder the built locale lives in for as long as the object.
  testsupport::TempDir built_;
  // Empty while no comma locale has been found.
  std::string name_;
};

TEST(TextGridFile, DecimalPointWhateverTheLocale) {
  const std::string inC = timing::FormatTextGrid(SampleGrid());
  // Baseline bytes in the C locale, which must show a decimal point.
  ASSERT_NE(inC.find("xmax = 6.802721088435374 "), std::string::npos) << inC.substr(0, 200);
  {
    // The C++ streams' own comma, the C library left alone.
    struct Comma : std::numpunct<char> {
      char do_decimal_point() const override { return ','; }
    };
    // Only the C++ streams get a comma: the probe shows it is in force, yet the formatted bytes
    // must not change.
    std::locale::global(std::locale(std::locale::classic(), new Comma));
    std::ostringstream probe;
    probe << 0.5;
    EXPECT_EQ(probe.str(), "0,5");
    EXPECT_EQ(timing::FormatTextGrid(SampleGrid()), inC);
    // Restored before CommaLocale saves the locale it will later bring back.
    std::locale::global(std::locale::classic());
  }
  CommaLocale comma;
  if (comma.name().empty()) GTEST_SKIP() << "no comma locale here, and localedef could not build one";
  char probe[16];
  // snprintf shows the C library itself now writes a comma.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << comma.name();
  EXPECT_EQ(timing::FormatTextGrid(SampleGrid()), inC) << comma.name();
}

TEST(TextGridFile, WrittenWholeOrNotAtAll) {
  testsupport::TempDir dir;
  const std::string path = dir / "word.TextGrid";
  // A file already at the path must be replaced by the whole grid.
  testsupport::WriteFile(path, "before");
  timing::WriteTextGrid(path, SampleGrid());
  EXPECT_EQ(testsupport::ReadFile(path), timing::FormatTextGrid(SampleGrid()));
  // Only the one file may remain, with no temporary file left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // A missing folder is a fault of the world outside, and the message names the file.
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { timing::WriteTextGrid(dir / "no/such.TextGrid", SampleGrid()); },
                                             kelvora::Fault::World, {"such.TextGrid"}));
}

TEST(TextGridFile, RefusesWhatPraatWouldNotRead) {
  // A hole between 0.5 and 0.6 breaks the tiling of the tier.
  const timing::TextGrid gap{0, 1, {timing::IntervalTier{"t", {{0, 0.5, ""}, {0.6, 1, "a"}}}}};
  // Two points at the same time; point times must strictly increase.
  const timing::TextGrid backwards{0, 1, {timing::PointTier{"p", {{0.5, ""}, {0.5, ""}}}}};
  // No tiers and a zero-length span.
  const timing::TextGrid empty{0, 0, {}};
  for (const timing::TextGrid* g : {&gap, &backwards, &empty})
    EXPECT_THROW(timing::FormatTextGrid(*g), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Praat reading the files

void ExpectPraatRead(const timing::TextGrid& grid, const std::string& path) {
  // Times are compared with EXPECT_EQ, not within a tolerance, so every time Praat reads must be
  // the same double that was written.
  const testsupport::PraatTextGrid read = testsupport::ReadTextGridInPraat(path, true);
  EXPECT_EQ(read.xmin, grid.xmin);
  EXPECT_EQ(read.xmax, grid.xmax);
  ASSERT_EQ(read.tiers.size(), grid.tiers.size());
  for (std::size_t k = 0; k < grid.tiers.size(); ++k) {
    const testsupport::PraatTier& got = read.tiers[k];
    if (const auto* t = std::get_if<timing::IntervalTier>(&grid.tiers[k])) {
      EXPECT_EQ(got.kind, "IntervalTier");
      EXPECT_EQ(got.name, t->name);
      ASSERT_EQ(got.intervals.size(), t->intervals.size()) << t->name;
      for (std::size_t i = 0; i < t->intervals.size(); ++i) {
        EXPECT_EQ(got.intervals[i].xmin, t->intervals[i].xmin) << t->name << " " << i;
        EXPECT_EQ(got.intervals[i].xmax, t->intervals[i].xmax) << t->name << " " << i;
        EXPECT_EQ(got.intervals[i].text, t->intervals[i].text) << t->name << " " << i;
      }
    } else {
      const auto& p = std::get<timing::PointTier>(grid.tiers[k]);
      EXPECT_EQ(got.kind, "TextTier");
      EXPECT_EQ(got.name, p.name);
      ASSERT_EQ(got.points.size(), p.points.size());
      for (std::size_t i = 0; i < p.points.size(); ++i) {
        EXPECT_EQ(got.points[i].time, p.points[i].time) << i;
        EXPECT_EQ(got.points[i].mark, p.points[i].mark) << i;
      }
    }
  }
  // Praat writes back the very bytes it read.
  EXPECT_EQ(read.resaved, testsupport::ReadFile(path));
}

TEST(Praat, ReadsEveryGrid) {
  testsupport::TempDir dir;
  int n = 0;
  for (const TierCase& c : TierCases()) {
    SCOPED_TRACE(c.name);
    const timing::TextGrid grid = timing::BuildTextGrid(c.marks, c.engineSamples, c.map, c.syllables);
    // Numbered file names keep every grid apart in one folder.
    const std::string path = dir / ("grid" + std::to_string(++n) + ".TextGrid");
    timing::WriteTextGrid(path, grid);
    ExpectPraatRead(grid, path);
  }
}

TEST(Praat, ReadsCyrillicIpaQuotesAndOddTimes) {
  testsupport::TempDir dir;
  // xmax is 7 / 48000 × 100001, a long fraction, and 0.1 + 0.2 is not exactly 0.3, so the file
  // must carry full precision. The texts hold guillemets, doubled quotes, IPA diacritics and tie
  // bars, and the point tier's name itself holds quotes. The last tier has no points.
  const timing::TextGrid grid{
      0, 7.0 / 48000 * 100001,
      {timing::IntervalTier{"слова", {{0, 1.0 / 48000, ""},
                                      {1.0 / 48000, 0.1 + 0.2, "«ёж» \"в\" \"\"кавычках\"\""},
                                      {0.1 + 0.2, 7.0 / 48000 * 100001, "ʂːʲ t͡ɕ ɐ ɵ ˈa"}}},
       timing::PointTier{"\"ударение\"", {{1e-5, "ˈɵ"}, {2.0 / 3, "\""}, {7.0 / 48000 * 100001, ""}}},
       timing::PointTier{"empty", {}}}};
  // A Cyrillic file name, to be opened by Praat too.
  const std::string path = dir / "ёж.TextGrid";
  timing::WriteTextGrid(path, grid);
  ExpectPraatRead(grid, path);
}

TEST(Praat, RefusesAFileThatIsNoTextGrid) {
  testsupport::TempDir dir;
  // 300 bytes cut the file in the middle, and Praat's failure must come back as a runtime_error.
  testsupport::WriteFile(dir / "broken.TextGrid", timing::FormatTextGrid(SampleGrid()).substr(0, 300));
  EXPECT_THROW(testsupport::ReadTextGridInPraat(dir / "broken.TextGrid"), std::runtime_error);
}

}  // namespace
