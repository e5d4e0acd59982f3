// SPDX-License-Identifier: GPL-3.0-or-later
// Pseudo-words from the tables the build learned from hunspell-ru: legal,
// stressed as asked, not real by spelling (checked with Hunspell itself) or
// by sound (checked against every dictionary form read aloud), look-alikes,
// OLD20 against a full scan, the table as a CSV reader sees it, and honest
// failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "Alphabet.h"
#include "Errors.h"
#include "Generator.h"
#include "Letters.h"
#include "Lexicon.h"
#include "Pronunciation.h"
#include "StimulusTable.h"
#include "Stress.h"
#include "Subprocess.h"
#include "TempDir.h"

namespace {

using pseudowords::Constraint;
using pseudowords::Generator;
using pseudowords::Model;
using pseudowords::Request;
using pseudowords::ShortfallError;
using pseudowords::Word;

// Loading the tables is costly, so a function-local static loads them once, on first use, and
// every test shares that one read-only model.
const Model& TheModel() {
  static const Model m = Model::Load(pseudowords::DefaultTablesPath());
  return m;
}

std::u32string L(const char* utf8) { return russian::WordLetters(utf8); }

// Every dictionary form as the build read it, one a line.
std::vector<std::string> Forms() {
  // The path comes from the build as a macro. If the file cannot be opened, the loop reads nothing
  // and returns an empty list, which the size checks in the tests then report.
  std::ifstream in(KELVORA_FORMS);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Lower-case letters of a form, empty for an abbreviation (two capitals).
std::u32string FormLetters(const std::string& line) {
  // Every letter is lower-cased, and the capitals are counted on the way. One capital, as in a
  // proper name, keeps the form; two or more mark an abbreviation, and the form is dropped as an
  // empty string.
  std::u32string raw = russian::Decode(line, false);
  int capitals = 0;
  for (char32_t& c : raw) {
    if (c != russian::ToLower(c)) ++capitals;
    c = russian::ToLower(c);
  }
  return capitals >= 2 ? std::u32string() : raw;
}

// Cyrillic а to я sit at one fixed distance from А to Я, so subtracting (а − А) upper-cases them.
// ё lies outside that run and is mapped by hand. Only the first upTo letters change: 1 gives a
// capitalised word, w.size() an all-capitals one.
std::string Upper(std::u32string w, std::size_t upTo) {
  for (std::size_t i = 0; i < std::min(upTo, w.size()); ++i)
    w[i] = w[i] == U'ё' ? U'Ё' : static_cast<char32_t>(w[i] - (U'а' - U'А'));
  return russian::Encode(w);
}

// The learned rules read straight from the tables, and the hand rules
// spelled out again, for words the generator made.
std::string RuleBroken(const pseudowords::Tables& t, std::u32string_view w, int stress) {
  // Each letter gets a code: а→1 up to я→32, ё→33, and 0 for the word's edge. A pair indexes a
  // 34×34 table at ca*34+cb. For example, the start of a word followed by а gives 0*34+1 = 1.
  const auto pair = [&](char32_t a, char32_t b) {
    const int ca = a ? static_cast<int>(a == U'ё' ? 33 : a - U'а' + 1) : 0;
    const int cb = b ? static_cast<int>(b == U'ё' ? 33 : b - U'а' + 1) : 0;
    return t.pairs[static_cast<std::size_t>(ca * 34 + cb)].entries;
  };
  // The loop runs to i == w.size() inclusive, so a word of n letters has n+1 pairs checked. Both
  // the opening pair (edge, first letter) and the closing pair (last letter, edge) must have been
  // seen at least minEntries times.
  for (std::size_t i = 0; i <= w.size(); ++i)
    if (pair(i ? w[i - 1] : 0, i < w.size() ? w[i] : 0) < t.minEntries) return "pair at " + std::to_string(i);
  for (const pseudowords::StretchView& s : pseudowords::Stretches(w)) {
    // This binary search needs t.stretches sorted by (kind, letters), the same order as the
    // comparator. A stretch counts as broken if it is absent or if it was seen in fewer than
    // minEntries dictionary entries.
    const auto it = std::lower_bound(t.stretches.begin(), t.stretches.end(), s, [](const auto& a, const auto& b) {
      return std::pair(a.kind, std::u32string_view(a.letters)) < std::pair(b.kind, b.letters);
    });
    if (it == t.stretches.end() || it->kind != s.kind || it->letters != s.letters || it->counts.entries < t.minEntries)
      return "stretch " + russian::Encode(s.letters);
  }
  // These are the hand rules. Vowels are counted in order, so `stress` is the 0-based index of the
  // stressed vowel. `consonant` excludes the vowels and the three letters ь ъ й.
  const std::u32string_view vowels = U"аеёиоуыэюя", iotated = U"еёюя";
  const auto consonant = [&](char32_t c) { return vowels.find(c) == vowels.npos && c != U'ь' && c != U'ъ' && c != U'й'; };
  // This reads w[0], so the word must not be empty.
  if (std::u32string_view(U"ьъы").find(w[0]) != std::u32string_view::npos) return "starts with a sign or ы";
  int vowel = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char32_t prev = i ? w[i - 1] : 0, next = i + 1 < w.size() ? w[i + 1] : 0;
    // ъ must follow a consonant and come before one of е ё ю я. At the start or end of a word,
    // prev or next is 0, which fails the test.
    if (w[i] == U'ъ' && (!consonant(prev) || iotated.find(next) == iotated.npos)) return "ъ";
    // ь must follow a consonant and must not come before а ы у э й ь ъ. At the end of a word, next
    // is 0, and the word passes this rule.
    if (w[i] == U'ь' && (!consonant(prev) || std::u32string_view(U"аыуэйьъ").find(next) != std::u32string_view::npos))
      return "ь";
    // й may end a word, but it may not come before ь ъ й ы.
    if (w[i] == U'й' && next && std::u32string_view(U"ьъйы").find(next) != std::u32string_view::npos) return "й";
    // Three of the same letter in a row, as in "ааак", are refused; two are allowed.
    if (i >= 2 && w[i] == prev && w[i] == w[i - 2]) return "triple";
    if (vowels.find(w[i]) != vowels.npos) {
      // ё is allowed only as the stressed vowel. With stress 0, "ёлка" passes, while "мёдёк" fails
      // at its second ё.
      if (w[i] == U'ё' && vowel != stress) return "ё off the stress";
      ++vowel;
    }
  }
  return {};
}

TEST(Tables, AreLearnedFromTheWholeDictionary) {
  const pseudowords::Tables& t = TheModel().tables();
  EXPECT_GT(t.entries, 140000u);
  EXPECT_GT(t.forms, 1000000u);
  // Learned pairs and stretches need at least three dictionary entries behind them to count as
  // allowed.
  EXPECT_EQ(t.minEntries, 3u);
  EXPECT_NE(t.source.find("ru_RU.dic"), std::string::npos);
}

TEST(Tables, EveryFormReadIsAWordHunspellAccepts) {
  const lexicon::Lexicon hunspell({lexicon::kSystemDictionaries});
  const std::vector<std::string> forms = Forms();
  ASSERT_GT(forms.size(), 1400000u);
  // Only every 37th form is checked against Hunspell, which keeps the test short while still
  // sampling across the whole list.
  for (std::size_t i = 0; i < forms.size(); i += 37) ASSERT_TRUE(hunspell.IsWord(forms[i])) << forms[i];
  // Forms of flags unmunch skips are there too.
  for (const char* w : {"ликую", "активизирую", "учла"})
    EXPECT_NE(std::find(forms.begin(), forms.end(), w), forms.end()) << w;
}

TEST(Legality, TheOldDrawsWordsAreRefusedAndRealWordsPass) {
  const pseudowords::Phonotactics& rules = TheModel().phonotactics();
  for (const char* w : {"ипйфтй", "йцьике", "убйбцэ", "ёъашжа", "хыёхяь", "ыбака", "съалка", "ааак", "мёдёк"})
    EXPECT_FALSE(rules.IsLegal(L(w))) << w;
  for (const char* w : {"мама", "подъезд", "семья", "бульон", "взгляд", "здравствуйте", "объявление"})
    EXPECT_TRUE(rules.IsLegal(L(w))) << w << ": " << rules.Check(L(w)).broken;
  // With stress on the second vowel, the ё of "ёлка" sits off the stress and breaks the ё rule.
  EXPECT_FALSE(rules.IsLegal(L("ёлка"), 1));
  EXPECT_TRUE(rules.IsLegal(L("ёлка"), 0));
}

TEST(Generate, NoneOf100000DefaultWordsBreaksTheRulesOrIsReal) {
  Request r;
  r.count = 100000;
  r.seed = 2024;
  // A default request makes three-syllable words, as the syllable check below requires.
  const std::vector<Word> words = Generator(TheModel()).Generate(r);
  ASSERT_EQ(words.size(), 100000u);
  const lexicon::Lexicon hunspell({lexicon::kSystemDictionaries});
  std::size_t withYo = 0;
  for (const Word& w : words) {
    ASSERT_EQ(russian::CountSyllables(w.letters), 3) << Marked(w);
    const std::string broken = RuleBroken(TheModel().tables(), w.letters, w.stress);
    ASSERT_EQ(broken, "") << Marked(w);
    ASSERT_FALSE(hunspell.IsWord(Plain(w))) << Marked(w);
    // Capitalised and all-capital spellings are asked too, so a word Hunspell knows only as a name
    // or an abbreviation also counts as real.
    ASSERT_FALSE(hunspell.IsWord(Upper(w.letters, 1))) << Marked(w);
    ASSERT_FALSE(hunspell.IsWord(Upper(w.letters, w.letters.size()))) << Marked(w);
    withYo += w.letters.find(U'ё') != std::u32string::npos;
  }
  EXPECT_GT(withYo, 0u);  // ё is drawn, under the stress
}

TEST(Generate, TheSameSeedMakesTheSameWords) {
  Request r;
  r.count = 2000;
  r.seed = 99;
  r.unique = true;
  r.stress = pseudowords::ParseStressChoice("balanced");
  const Generator g(TheModel());
  // Two runs with one seed must match word for word, stress included. A different seed may
  // coincide at fewer than 20 of the 2000 positions.
  const std::vector<Word> a = g.Generate(r), b = g.Generate(r);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(Marked(a[i]), Marked(b[i]));
  r.seed = 100;
  const std::vector<Word> c = g.Generate(r);
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += Marked(a[i]) == Marked(c[i]);
  EXPECT_LT(same, 20u);
}

// A dictionary small enough to know every word it allows; the words a seed
// gives are written down, so another build or library must give them too.
Model Tiny() {
  // The first line of the .dic is the entry count. Suffix rule X turns the final а of баба into ы,
  // so the real forms are мама, папа, баба, бабы and каша. Setting minEntries to 1 lets a single
  // entry make a pair or stretch legal.
  std::istringstream dic("4\nмама\nпапа\nбаба/X\nкаша\n");
  std::istringstream aff("SET UTF-8\nSFX X Y 1\nSFX X а ы а\n");
  pseudowords::LearnOptions o;
  o.minEntries = 1;
  return Model(pseudowords::Learn(dic, aff, o));
}

TEST(Generate, ASeedGivesTheSameWordsOnEveryBuild) {
  const Model tiny = Tiny();
  Request r;
  r.count = 8;
  r.syllables = 3;
  r.seed = 42;
  std::vector<std::string> got;
  for (const Word& w : Generator(tiny).Generate(r)) got.push_back(Marked(w));
  // These are the exact words seed 42 gives. If the draw order or the random generator changes,
  // this list breaks.
  const std::vector<std::string> expected{"п+абаша", "машаб+а", "б+абаба", "пап+абы",
                                          "пам+аба", "каш+аша", "мам+аша", "пашап+а"};
  EXPECT_EQ(got, expected);
}

TEST(Generate, UniqueBeyondWhatTheRulesAllowFailsSayingSo) {
  const Model tiny = Tiny();
  // Beginnings ма па ба ка, then after а one of ма па ба ша бы: 4 * 5.
  EXPECT_EQ(tiny.phonotactics().CountLegalWords(2), 20);
  Request r;
  r.syllables = 2;
  r.unique = true;
  // Real forms are allowed here, so all 20 legal words can be made. Asking for 21 must fail on
  // uniqueness alone.
  r.allowReal = true;
  r.count = 20;
  EXPECT_EQ(Generator(tiny).Generate(r).size(), 20u);
  r.count = 21;
  std::vector<Word> emitted;
  try {
    // The callback sees each word as it is made. The 20 made before the failure still reach it,
    // and the error reports the same count.
    Generator(tiny).Generate(r, [&](const Word& w) { emitted.push_back(w); });
    FAIL() << "made 21 words of 20";
  } catch (const ShortfallError& e) {
    EXPECT_EQ(e.fault(), kelvora::Fault::Input);
    EXPECT_EQ(e.shortfall().constraint, Constraint::Unique);
    EXPECT_EQ(e.shortfall().made, 20u);
    EXPECT_EQ(emitted.size(), 20u);
    EXPECT_EQ(e.shortfall().possible, 20);
    const std::string m = e.what();
    EXPECT_NE(m.find("Нужно слов: 21, составлено: 20"), std::string::npos) << m;
    EXPECT_NE(m.find("всего: 20"), std::string::npos) << m;
    EXPECT_EQ(m.find("--"), std::string::npos) << m;
  }
  // Without the five real forms (мама папа баба бабы каша) 15 are left.
  r.allowReal = false;
  // The count is far above 15, so the generator must run out and report how many it made.
  r.count = 1000;
  try {
    Generator(tiny).Generate(r);
    FAIL();
  } catch (const ShortfallError& e) {
    EXPECT_EQ(e.shortfall().made, 15u);
  }
}

TEST(Generate, EachStressModePutsTheStressWhereAsked) {
  const Generator g(TheModel());
  Request r;
  r.count = 400;
  r.syllables = 4;
  r.seed = 5;
  // Positions are 0-based. "last" with 4 syllables is 3, and the numeric choice "2" is 1-based, so
  // it lands on index 1.
  for (const auto& [mode, where] : std::vector<std::pair<std::string, int>>{{"first", 0}, {"last", 3}, {"2", 1}}) {
    r.stress = pseudowords::ParseStressChoice(mode);
    for (const Word& w : g.Generate(r)) ASSERT_EQ(w.stress, where) << mode << " " << Marked(w);
  }
  r.stress = pseudowords::ParseStressChoice("random");
  std::map<int, int> random;
  for (const Word& w : g.Generate(r)) ++random[w.stress];
  // With 400 words over 4 positions, about 100 each are expected. Every position must appear and
  // get more than 60.
  EXPECT_EQ(random.size(), 4u);
  for (const auto& [at, n] : random) EXPECT_GT(n, 60) << at;

  // Balanced: at every point of the set the positions differ by one at most.
  r.stress = pseudowords::ParseStressChoice("balanced");
  // The spread is checked after every word, so each prefix of the set is balanced. Because 1001 is
  // not a multiple of 4, the run ends at 251, 250, 250, 250.
  r.count = 1001;
  std::vector<int> used(4, 0);
  for (const Word& w : g.Generate(r)) {
    ++used[static_cast<std::size_t>(w.stress)];
    ASSERT_LE(*std::max_element(used.begin(), used.end()) - *std::min_element(used.begin(), used.end()), 1);
  }
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { pseudowords::ParseStressChoice("middle"); },
                                             kelvora::Fault::Input, {"«middle»"}));
  r.stress = pseudowords::ParseStressChoice("5");
  // Stress "5" on a four-syllable word is refused, and the message must name both the 5 and the 4
  // syllables.
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { g.Generate(r); }, kelvora::Fault::Input, {"5", "4"}));
}

TEST(Generate, SyllableListsStillMakeLegalWords) {
  const Generator g(TheModel());
  Request r;
  r.count = 300;
  r.syllables = 3;
  r.seed = 11;
  // The list holds pieces that cannot stand alone, such as "ст" with no vowel, "ъя" and "ы". Every
  // word made must still pass the rules with its stress inside the word.
  r.syllableList = {"па", "ку", "та", "ло", "ст", "ъя", "ы"};
  for (const Word& w : g.Generate(r)) {
    ASSERT_TRUE(TheModel().phonotactics().IsLegal(w.letters, w.stress)) << Marked(w);
    ASSERT_LT(w.stress, russian::CountSyllables(w.letters));
  }
  // No word built only from ъ ь й is legal, so none is made and the shortfall is put down to
  // legality.
  r.syllableList = {"ъ", "ь", "й"};
  try {
    g.Generate(r);
    FAIL();
  } catch (const ShortfallError& e) {
    EXPECT_EQ(e.shortfall().constraint, Constraint::Legality) << e.what();
    EXPECT_EQ(e.shortfall().made, 0u);
  }
  r.syllableList = {"па", "ку", "та", "ло"};
  r.syllables = 2;
  // Stress on the third syllable cannot fit a two-syllable word, so the failure is put down to
  // stress rather than legality.
  r.stress = pseudowords::ParseStressChoice("3");
  try {
    g.Generate(r);
    FAIL();
  } catch (const ShortfallError& e) {
    EXPECT_EQ(e.shortfall().constraint, Constraint::Stress) << e.what();
  }
}

TEST(RealWords, NamesAbbreviationsAndYoCount) {
  const pseudowords::RealWords& real = TheModel().realWords();
  const lexicon::Lexicon hunspell({lexicon::kSystemDictionaries});
  for (const char* name : {"коля", "ваня", "ирак", "лаос"}) {
    // Hunspell accepts these only when capitalised. The real-word check must still know them in
    // lower case.
    EXPECT_FALSE(hunspell.IsWord(name)) << name << ": Hunspell knows it only capitalised";
    EXPECT_TRUE(real.IsSpelled(L(name))) << name;
  }
  // Both spellings, with ё and with е, count as the same real word.
  for (const char* w : {"вуз", "мид", "ёлка", "елка", "стол"}) EXPECT_TRUE(real.IsSpelled(L(w))) << w;
  EXPECT_FALSE(real.IsSpelled(L("пакута")));

  // Drawn freely, short words include names; filtered, none is left.
  Request r;
  r.count = 30000;
  r.syllables = 2;
  r.seed = 12;
  const auto names = [&](const std::vector<Word>& words) {
    std::set<std::string> found;
    for (const Word& w : words)
      if (!hunspell.IsWord(Plain(w)) && hunspell.IsWord(Upper(w.letters, 1))) found.insert(Plain(w));
    return found;
  };
  r.allowReal = true;
  EXPECT_GT(names(Generator(TheModel()).Generate(r)).size(), 10u);
  r.allowReal = false;
  EXPECT_EQ(names(Generator(TheModel()).Generate(r)), std::set<std::string>{});
}

TEST(RealWords, SoundAlikesAreThoseOfTheDictionaryReadAloud) {
  const pseudowords::RealWords& real = TheModel().realWords();
  EXPECT_TRUE(real.SoundsLike(L("гарох"), 1));  // горох
  EXPECT_FALSE(real.SoundsLike(L("гарох"), 0));
  EXPECT_TRUE(real.SoundsLike(L("дуп"), 0));    // дуб
  EXPECT_TRUE(real.SoundsLike(L("сабака"), 1));  // собака
  EXPECT_TRUE(real.SoundsLike(L("трова"), 1));   // трава

  // Every two-syllable form read with each stress, against what the
  // automaton walk says of 30,000 two-syllable candidates real or not.
  const auto key = [](const russian::Phones& p) {
    std::string k;
    // Each phone becomes one char: the sound goes in the upper part, soft as bit 1 and stressed as
    // bit 0. Equal keys therefore mean the same phones with the same softness and stress.
    for (const russian::Phone& x : p) k += static_cast<char>(static_cast<int>(x.sound) * 4 + x.soft * 2 + x.stressed);
    return k;
  };
  std::unordered_set<std::string> spoken;
  for (const std::string& line : Forms()) {
    const std::u32string w = FormLetters(line);
    if (w.empty() || russian::CountSyllables(w) != 2) continue;
    // The forms carry no stress here, so each two-syllable form is read both ways. Both readings
    // count as spoken.
    for (int s = 0; s < 2; ++s) spoken.insert(key(russian::Transcribe(w, s)));
  }
  ASSERT_GT(spoken.size(), 50000u);
  Request r;
  r.count = 30000;
  r.syllables = 2;
  r.seed = 8;
  r.allowReal = true;
  std::size_t alike = 0, spelledOnlyBySound = 0;
  for (const Word& w : Generator(TheModel()).Generate(r)) {
    // The model's answer must agree exactly with this brute-force set, in both directions, for
    // every candidate.
    const bool expected = spoken.contains(key(russian::Transcribe(w.letters, w.stress)));
    ASSERT_EQ(real.SoundsLike(w.letters, w.stress), expected) << Marked(w);
    alike += expected;
    spelledOnlyBySound += expected && !real.IsSpelled(w.letters);
  }
  EXPECT_GT(alike, 1000u);
  EXPECT_GT(spelledOnlyBySound, 100u);  // sound catches what spelling does not

  r.allowReal = false;
  // With real words filtered out, no generated word may sound like any dictionary form read aloud.
  for (const Word& w : Generator(TheModel()).Generate(r))
    ASSERT_FALSE(spoken.contains(key(russian::Transcribe(w.letters, w.stress)))) << Marked(w);
}

// Edit distance is computed with one row: `diagonal` keeps the previous row's value at j−1 before
// it is overwritten. For "кот" against "кит" the result is 1. The row is thread_local so it can be
// reused across calls.
int Levenshtein(std::string_view a, std::string_view b) {
  thread_local std::vector<int> row;
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

TEST(RealWords, Old20MatchesAScanOfEveryForm) {
  std::vector<std::string> keys;
  // Abbreviations are skipped, and the keys are deduplicated so that forms sharing a spelling key
  // count once.
  for (const std::string& line : Forms()) {
    const std::u32string w = FormLetters(line);
    if (!w.empty()) keys.push_back(pseudowords::SpellingKey(w));
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::u32string> words{L("пакута"), L("стол"), L("ёжик"), L("а")};
  Request r;
  r.count = 2;
  r.syllables = 5;  // far from every form: the search widens a long way
  r.seed = 4;
  for (const Word& w : Generator(TheModel()).Generate(r)) words.push_back(w.letters);
  for (const std::u32string& word : words) {
    const std::string q = pseudowords::SpellingKey(word);
    std::vector<int> d;
    for (const std::string& k : keys)
      if (k != q) d.push_back(Levenshtein(q, k));
    // OLD20 is the mean of the 20 smallest distances. This needs at least 20 other keys, which the
    // million forms provide.
    std::partial_sort(d.begin(), d.begin() + 20, d.end());
    double sum = 0;
    for (int i = 0; i < 20; ++i) sum += d[static_cast<std::size_t>(i)];
    EXPECT_DOUBLE_EQ(TheModel().realWords().Old20(word), sum / 20) << russian::Encode(word);
  }
  // The second argument set to 1 and to 2 must give identical results for the same words.
  const std::vector<double> one = TheModel().realWords().Old20(words, 1), two = TheModel().realWords().Old20(words, 2);
  EXPECT_EQ(one, two);
}

TEST(LookAlikes, KeepShapeStressAndTwoThirdsOfTheSegments) {
  const Generator g(TheModel());
  const lexicon::Lexicon hunspell({lexicon::kSystemDictionaries});
  for (const char* ref : {"пак+ута", "ст+ол", "к+ошка", "молок+о", "голов+а", "подъ+езд", "здр+авствуйте"}) {
    const russian::MarkedWord m = russian::ParseMarked(ref);
    const auto refSegments = pseudowords::Segments(m.letters);
    // About a third of the segments change, and always at least one. For 6 segments, 2 change; for
    // 2 segments, 1 changes. The shares kept, 4/6 and 1/2, fall within 0.5 to 0.8.
    const std::size_t n = refSegments.size(), change = std::max<std::size_t>(1, (n + 1) / 3);
    pseudowords::LikeRequest r;
    r.reference = ref;
    r.count = 12;
    r.seed = 3;
    const std::vector<Word> words = g.LookAlikes(r);
    ASSERT_EQ(words.size(), 12u) << ref;
    std::set<std::u32string> distinct;
    for (const Word& w : words) {
      // The twelve words must be distinct. They must also keep the reference's stress, syllable
      // count and consonant-vowel skeleton, and be neither real nor known to Hunspell.
      EXPECT_TRUE(distinct.insert(w.letters).second) << Marked(w);
      EXPECT_EQ(w.stress, m.stress) << Marked(w);
      EXPECT_EQ(russian::CountSyllables(w.letters), russian::CountSyllables(m.letters)) << Marked(w);
      EXPECT_EQ(pseudowords::Skeleton(w.letters), pseudowords::Skeleton(m.letters)) << Marked(w);
      const auto segments = pseudowords::Segments(w.letters);
      ASSERT_EQ(segments.size(), n) << Marked(w);
      std::size_t differ = 0;
      for (std::size_t i = 0; i < n; ++i) differ += segments[i] != refSegments[i];
      EXPECT_EQ(differ, change) << ref << " -> " << Marked(w);
      EXPECT_TRUE(TheModel().phonotactics().IsLegal(w.letters, w.stress)) << Marked(w);
      EXPECT_FALSE(TheModel().realWords().IsReal(w.letters, w.stress)) << Marked(w);
      EXPECT_FALSE(hunspell.IsWord(Plain(w))) << Marked(w);
    }
    const double shared = static_cast<double>(n - change) / static_cast<double>(n);
    EXPECT_GE(shared, 0.5) << ref;
    EXPECT_LE(shared, 0.8) << ref;
  }
}

TEST(LookAlikes, TooFewFailNamingTheReferenceAndTheCount) {
  pseudowords::LikeRequest r;
  // A one-letter reference allows only a few look-alikes. The search goes through all of them, so
  // it is exhaustive, and the number possible equals the number emitted.
  r.reference = "я";
  r.count = 50;
  std::vector<Word> emitted;
  try {
    Generator(TheModel()).LookAlikes(r, [&](const Word& w) { emitted.push_back(w); });
    FAIL();
  } catch (const ShortfallError& e) {
    EXPECT_EQ(e.shortfall().constraint, Constraint::LookAlikes);
    EXPECT_TRUE(e.shortfall().exhaustive);
    EXPECT_EQ(e.shortfall().made, emitted.size());
    EXPECT_LT(emitted.size(), 50u);
    EXPECT_EQ(e.shortfall().possible, static_cast<double>(emitted.size()));
    const std::string m = e.what();
    // The message quotes the reference with its stress marked, even though none was given for a
    // single vowel.
    EXPECT_NE(m.find("«+я»"), std::string::npos) << m;
    EXPECT_NE(m.find("составлено: " + std::to_string(emitted.size())), std::string::npos) << m;
  }
  // A word of more than one syllable without '+' has no known stress. The message must name it and
  // the word ударение.
  r.reference = "пакута";
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { Generator(TheModel()).LookAlikes(r); }, kelvora::Fault::Input,
                                             {"«пакута»", "ударение"}));
}

TEST(Table, ReadsBackAsCsvAndTsv) {
  // Word stress is 0-based, but the table's stress column is 1-based: index 1 is written as 2.
  const std::vector<Word> words{{L("пакута"), 1}, {L("ёжик"), 0}, {L("а"), 0}};
  const std::vector<pseudowords::Row> rows = pseudowords::Describe(TheModel(), words, 2);
  EXPECT_EQ(rows[0].word, "пак+ута");
  EXPECT_EQ(rows[0].division, "па-ку-та");
  EXPECT_EQ(rows[0].skeleton, "CVCVCV");
  EXPECT_EQ(rows[0].stress, 2);
  EXPECT_EQ(rows[0].ipa, "pɐˈkutə");
  EXPECT_GT(rows[0].pairMin, 0u);
  EXPECT_GE(rows[0].pairMean, rows[0].pairMin);
  // A one-letter word has no letter pairs inside it, so its pair columns are left empty.
  EXPECT_FALSE(rows[2].hasPairs);

  testsupport::TempDir dir;
  // The format is chosen from the extension regardless of case, so "t.TSV" gives tab-separated
  // output.
  for (const char* name : {"t.csv", "t.TSV"}) {
    const std::string path = dir / name;
    std::ostringstream out;
    pseudowords::WriteTable(out, rows, pseudowords::TableFormatFor(path));
    testsupport::WriteFile(path, out.str());
    const bool csv = std::string(name) == "t.csv";
    // The CSV output ends its lines with CRLF, as the excel dialect does; the TSV output does not.
    EXPECT_EQ(out.str().find("\r\n") != std::string::npos, csv);
    // Python's csv module as a spreadsheet or R would read it.
    const testsupport::Outcome o = testsupport::Run(
        "/usr/bin/python3", {"-c",
                             "import csv,sys\n"
                             "d = csv.excel if sys.argv[2] == 'csv' else csv.excel_tab\n"
                             "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), d))\n"
                             "print(len(rows), '|'.join(rows[0]), '|'.join(rows[1]), '|'.join(rows[3]), sep='\\n')",
                             path, csv ? "csv" : "tsv"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string count, header, first, last;
    std::getline(lines, count);
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, last);
    // The count is 4: one header plus three words.
    EXPECT_EQ(count, "4");
    EXPECT_EQ(header, "word|syllables|division|skeleton|stress|ipa|old20|pair_freq_min|pair_freq_mean");
    // Everything after the IPA field is cut off, since OLD20 and the pair values depend on the
    // tables.
    EXPECT_EQ(first.substr(0, first.find("|", first.find("pɐˈkutə"))), "пак+ута|3|па-ку-та|CVCVCV|2|pɐˈkutə");
    EXPECT_EQ(last.substr(last.size() - 2), "||");  // a one-letter word has no pairs
  }
}

}  // namespace
