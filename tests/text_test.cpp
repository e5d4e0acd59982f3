// Text conversions and the text-file rule.

#include <gtest/gtest.h>

#include "Errors.h"
#include "TempDir.h"
#include "Text.h"
#include "TextFile.h"

using text::TStringList;

namespace {

TEST(SplitLines, BreaksEncodingsAndTheEndOfText) {
  struct Case {
    const char* name;
    std::string bytes;
    TStringList lines;
  };
  const Case cases[] = {
      {"LF", "а\nб\n", {"а", "б"}},
      {"CR", "а\rб\r", {"а", "б"}},
      {"CR LF is one break", "а\r\nб\r\n", {"а", "б"}},
      {"LF CR is two breaks", "а\n\rб", {"а", "", "б"}},
      {"no break after the last line", "а\nб", {"а", "б"}},
      {"empty file", "", {}},
      {"only a break", "\n", {""}},
      {"empty lines inside stay", "а\n\n\nб\n", {"а", "", "", "б"}},
      {"zero byte ends the text", std::string("а\nб\0в\nг", 12), {"а", "б"}},
      {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFпривет\nмир", {"привет", "мир"}},
      {"Windows-1251", "\xEF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\n", {"привет", "мир"}},
      {"Windows-1251 ё and я", "\xB8\xFF", {"ёя"}},
  };
  for (const Case& c : cases) EXPECT_EQ(text::SplitLines(c.bytes), c.lines) << c.name;
}

TEST(LoadFromFile, ReplacesTheListOnlyWhenTheFileCanBeRead) {
  testsupport::TempDir dir;
  TStringList list{"старое"};
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::LoadFromFile(list, dir / "нет.txt"); },
                                             kelvora::Fault::World, {dir / "нет.txt"}));
  EXPECT_THROW(text::LoadFromFile(list, dir.path()), std::runtime_error);
  EXPECT_EQ(list, TStringList{"старое"});
  testsupport::WriteFile(dir / "a.txt", "один\r\nдва");
  text::LoadFromFile(list, dir / "a.txt");
  EXPECT_EQ(list, (TStringList{"один", "два"}));
}

TEST(StrToInt, DecimalIntegersOnly) {
  struct Case {
    std::string text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"5", true, 5},           {"-10", true, -10},         {"+5", true, 5},
      {"0", true, 0},           {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"", false, 0},           {"-", false, 0},            {"+", false, 0},
      {" 5", false, 0},         {"5 ", false, 0},           {"abc", false, 0},
      {"3.5", false, 0},        {"0x10", false, 0},         {"--5", false, 0},
      {"2147483648", false, 0}, {"99999999999", false, 0},  {"\xE2\x88\x92" "4", false, 0},
      {"\xD9\xA1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(text::StrToInt(c.text), c.value);
    } else {
      EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::StrToInt(c.text); }, kelvora::Fault::Input,
                                                 {"«" + c.text + "»"}));
    }
  }
}

TEST(Utf, CyrillicAndAstralRoundTripAndBadBytesDoNotFail) {
  const std::string s = "Съешь ёж 🙂";
  EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16(s)), s);
  EXPECT_EQ(text::Utf8ToUtf16("\xFF" "a"), u"\uFFFDa");
  EXPECT_FALSE(text::IsValidUtf8("\xC0\x80"));
  EXPECT_TRUE(text::IsValidUtf8(s));
}

}  // namespace
