// SPDX-License-Identifier: GPL-3.0-or-later
// Text conversions and the text-file rule.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "Error.h"

#include "Errors.h"
#include "TempDir.h"
#include "Utf16File.h"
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
      {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFпривет\nмир", {"привет", "мир"}},
      {"Windows-1251", "\xEF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\n", {"привет", "мир"}},
      {"Windows-1251 ё and я", "\xB8\xFF", {"ёя"}},
  };
  for (const Case& c : cases) EXPECT_EQ(text::SplitLines(c.bytes), c.lines) << c.name;
}

TEST(SplitLines, AZeroByteIsNotTextAndNothingIsCutOff) {
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { text::SplitLines(std::string("а\nб\0в\nг", 12)); },
                                             kelvora::Fault::Input, {"нулевой байт (байт 6 "}));
}

using testsupport::Utf16FileBytes;

TEST(LoadFromFile, EachKindOfFileGivesItsLinesOrAClearRefusal) {
  testsupport::TempDir dir;
  const auto file = [&](const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(dir / name, bytes);
    return dir / name;
  };
  const auto fifo = [&] {
    mkfifo((dir / "канал").c_str(), 0600);
    return dir / "канал";
  };
  const auto sparse = [&] {
    const std::string path = dir / "большой.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(text::kMaxTextFileBytes + 1)), 0);
    ::close(fd);
    return path;
  };
  struct Case {
    const char* name;
    std::function<std::string()> make;
    TStringList lines;      // read when `refusal` is empty
    std::string refusal;    // a part of the message
    kelvora::Fault fault = kelvora::Fault::Input;
  };
  const Case cases[] = {
      {"UTF-8", [&] { return file("u8.txt", "привет\nмир\n"); }, {"привет", "мир"}, ""},
      {"UTF-8 with BOM", [&] { return file("bom.txt", "\xEF\xBB\xBFпривет\r\nмир"); }, {"привет", "мир"}, ""},
      {"UTF-16 LE with BOM", [&] { return file("le.txt", Utf16FileBytes(u"привет\r\nмир 🙂\r\n", false)); },
       {"привет", "мир 🙂"}, ""},
      {"UTF-16 BE with BOM", [&] { return file("be.txt", Utf16FileBytes(u"привет\nмир\n", true)); }, {"привет", "мир"}, ""},
      {"UTF-16 with a stray last byte", [&] { return file("odd.txt", Utf16FileBytes(u"да", false) + "x"); }, {"да\uFFFD"},
       ""},
      {"Windows-1251", [&] { return file("1251.txt", "\xEF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0"); },
       {"привет", "мир"}, ""},
      {"a zero byte", [&] { return file("zero.txt", std::string("а\nб\0в", 8)); }, {}, "нулевой байт"},
      {"a zero character in UTF-16", [&] { return file("zero16.txt", Utf16FileBytes(std::u16string(u"а\0б", 3), false)); },
       {}, "нулевой байт"},
      {"a binary file", [&] { return file("a.out", std::string("\x7F" "ELF\x02\x01\x01\0\0", 9)); }, {},
       "не является текстовым"},
      {"a folder", [&] { return dir.path(); }, {}, "это папка"},
      {"a named pipe", fifo, {}, "это именованный канал"},
      {"a link to a named pipe",
       [&] {
         std::filesystem::create_symlink(fifo(), dir / "ссылка");
         return dir / "ссылка";
       },
       {}, "это именованный канал"},
      {"an endless device", [] { return std::string("/dev/zero"); }, {}, "это устройство"},
      {"over 64 MB", sparse, {}, "64,0 МБ (67108865 байт)"},
      {"missing", [&] { return dir / "нет.txt"; }, {}, "No such file", kelvora::Fault::World},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    TStringList list{"старое"};
    if (c.refusal.empty()) {
      text::LoadFromFile(list, path);
      EXPECT_EQ(list, c.lines);
    } else {
      EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::LoadFromFile(list, path); }, c.fault,
                                                 {c.refusal, kelvora::Quote(path)}));
      EXPECT_EQ(list, TStringList{"старое"});
    }
    std::filesystem::remove_all(dir / "канал");
  }
}

TEST(LoadFromFile, TheSizeLimitNamesBothSizes) {
  testsupport::TempDir dir;
  const std::string path = dir / "huge.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(::ftruncate(fd, 100 * 1024 * 1024), 0);
  ::close(fd);
  TStringList list;
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::LoadFromFile(list, path); }, kelvora::Fault::Input,
                                             {"100,0 МБ (104857600 байт)", "не больше 64 МБ"}));
}

TEST(ParseInteger, DecimalIntegersOnlyAndTheRangeAsked) {
  constexpr std::int64_t kLo = -2147483648LL, kHi = 2147483647LL;
  struct Case {
    std::string text;
    std::int64_t value;
    std::string error;  // empty: accepted
  };
  const std::string notInteger = "не является целым числом", outside = "вне допустимого диапазона";
  const Case cases[] = {
      {"5", 5, ""},           {"-10", -10, ""},       {"+5", 5, ""},          {"0", 0, ""},
      {"2147483647", kHi, ""}, {"-2147483648", kLo, ""}, {"007", 7, ""},
      {"", 0, notInteger},    {"-", 0, notInteger},   {"+", 0, notInteger},   {" 5", 0, notInteger},
      {"5 ", 0, notInteger},  {"abc", 0, notInteger}, {"3.5", 0, notInteger}, {"0x10", 0, notInteger},
      {"--5", 0, notInteger}, {"\xE2\x88\x92" "4", 0, notInteger}, {"\xD9\xA1", 0, notInteger},
      // Integers still, however long: out of range, not "not a number".
      {"2147483648", 0, outside}, {"-2147483649", 0, outside}, {"99999999999999999999", 0, outside},
      {"-99999999999999999999999999", 0, outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(text::ParseInteger(c.text, kLo, kHi), c.value);
    } else {
      EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::ParseInteger(c.text, kLo, kHi); }, kelvora::Fault::Input,
                                                 {"«" + c.text + "»", c.error}));
    }
  }
  // The full 64-bit range and narrow ones alike.
  EXPECT_EQ(text::ParseInteger("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
  EXPECT_EQ(text::ParseInteger("9223372036854775807", INT64_MIN, INT64_MAX), INT64_MAX);
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { text::ParseInteger("11", -10, 10); }, kelvora::Fault::Input,
                                             {"«11»", "от -10 до 10"}));
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { text::ParseInteger("-1", 0, 10); }, kelvora::Fault::Input, {"«-1»"}));
}

TEST(Utf, CyrillicAndAstralRoundTripAndBadBytesDoNotFail) {
  const std::string s = "Съешь ёж 🙂";
  EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16(s)), s);
  EXPECT_EQ(text::Utf8ToUtf16("\xFF" "a"), u"\uFFFDa");
  EXPECT_FALSE(text::IsValidUtf8("\xC0\x80"));
  EXPECT_TRUE(text::IsValidUtf8(s));
}

}  // namespace
