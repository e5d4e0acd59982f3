// SPDX-License-Identifier: GPL-3.0-or-later
// Text conversions and the text-file rule.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "Error.h"

#include "Errors.h"
#include "TempDir.h"
#include "Utf16File.h"
#include "Text.h"
#include "TextFile.h"

using text::TStringList;

namespace {

// Each EXPECT is tagged with c.name, since a loop of checks would not otherwise say which case
// failed.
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

// The length 12 is given explicitly, because a char* constructor would stop at the zero byte. а (2
// bytes), the newline and б (2 bytes) put the zero at offset 5, which the message counts from 1 as
// byte 6.
TEST(SplitLines, AZeroByteIsNotTextAndNothingIsCutOff) {
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { text::SplitLines(std::string("а\nб\0в\nг", 12)); },
                                             kelvora::Fault::Input, {"нулевой байт (байт 6 "}));
}

using testsupport::Utf16FileBytes;

// Bytes that would come out garbled or as U+FFFD are refused naming where they are.
TEST(SplitLines, TextThatIsNotQuiteItsEncodingIsRefusedAtItsLine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> named;
  };
  // Positions count bytes from 1 across the whole text, not within the line. For example, мама (8
  // bytes), the newline and па (4 bytes) put 0xFF at byte 14.
  const Case cases[] = {
      {"UTF-8 with one bad byte", "мама\nпа\xFFпа\r\nдом\n", {"в UTF-8", "в строке 2 байт 0xFF (14-й от начала)"}},
      {"UTF-8 with a letter cut short", "мама\r\nпап\xD0", {"в строке 2 байт 0xD0 (17-й от начала)"}},
      {"UTF-8 pasted into Windows-1251 lines", "\xEC\xE0\xEC\xE0\n\xEF\xE0\xEF\xE0\n" "бабушка дедушка внучка\n",
       {"в строке 1 байт 0xEC (1-й от начала)"}},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBFok\r\r\xE9t\xE9", {"в строке 3 байт 0xE9 (8-й от начала)"}},
      {"Windows-1251 with 0x98", "\xEC\xE0\xEC\xE0\n\xEF\x98\xEF\xE0\n", {"Windows-1251", "в строке 2 байт 0x98 (7-й"}},
      {"UTF-16 with an odd last byte", Utf16FileBytes(u"да\nнет", false) + "x", {"UTF-16", "в строке 2 байт (15-й"}},
      {"UTF-16 with half a surrogate pair", Utf16FileBytes(u"да\r\nн\xD83Dт", true),
       {"в строке 2 половина суррогатной пары 0xD83D", "(байт 13-й"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each expected piece gets its own throwing call, checked together with the "Текст " that
    // opens the message.
    for (const std::string& piece : c.named)
      EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::SplitLines(c.bytes); }, kelvora::Fault::Input,
                                                 {"Текст ", piece}));
  }
}

// Genuine Windows-1251 may happen to hold a UTF-8 character or two; it is still read as what it is.
TEST(SplitLines, Windows1251ThatLooksLikeSomeUtf8IsStillWindows1251) {
  // "Её «ДОМ»" and "Ёлка — ОН»": Е ё and М » are valid UTF-8 pairs.
  EXPECT_EQ(text::SplitLines("\xC5\xB8 \xAB\xC4\xCE\xCC\xBB\r\n\xA8\xEB\xEA\xE0 \x97 \xCE\xCD\xBB\r\n"),
            (TStringList{"Её «ДОМ»", "Ёлка — ОН»"}));
  // The window's own check of a file that is no text at all, with no zero in it.
  EXPECT_EQ(text::SplitLines(std::string("\x01\x02\xFF\xFE\n\x80\x81\r\x7F", 9)).size(), 3u);
}

// Each case makes its file through `make`, then either reads it into a list that held "старое" or
// must leave that list as it was. A refused load never half-fills the caller's list.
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
    // ftruncate makes a sparse file one byte over the limit, 67108865 = 64 × 1024 × 1024 + 1, with
    // nothing written. Reading it would meet zero bytes, so the expected size message shows the
    // size is checked before the content.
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
  // Every case expects Fault::Input unless it says otherwise. Only the missing file expects
  // Fault::World, with strerror's text in the test locale.
  const Case cases[] = {
      {"UTF-8", [&] { return file("u8.txt", "привет\nмир\n"); }, {"привет", "мир"}, ""},
      {"UTF-8 with BOM", [&] { return file("bom.txt", "\xEF\xBB\xBFпривет\r\nмир"); }, {"привет", "мир"}, ""},
      {"UTF-16 LE with BOM", [&] { return file("le.txt", Utf16FileBytes(u"привет\r\nмир 🙂\r\n", false)); },
       {"привет", "мир 🙂"}, ""},
      {"UTF-16 BE with BOM", [&] { return file("be.txt", Utf16FileBytes(u"привет\nмир\n", true)); }, {"привет", "мир"}, ""},
      {"UTF-16 with a stray last byte", [&] { return file("odd.txt", Utf16FileBytes(u"да", false) + "x"); }, {},
       "в строке 1 байт (7-й от начала) последний"},
      {"UTF-8 but for one byte", [&] { return file("almost.txt", "да\nне\xFF\n"); }, {}, "в строке 2 байт 0xFF"},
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
         // The link points at the pipe itself, so the refusal shows the type is judged after
         // following the link.
         std::filesystem::create_symlink(fifo(), dir / "ссылка");
         return dir / "ссылка";
       },
       {}, "это именованный канал"},
      {"an endless device", [] { return std::string("/dev/zero"); }, {}, "это устройство"},
      {"over 64 MB", sparse, {}, "64,0 МБ (67108865 байт)"},
      {"missing", [&] { return dir / "нет.txt"; }, {}, std::strerror(ENOENT), kelvora::Fault::World},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    TStringList list{"старое"};
    if (c.refusal.empty()) {
      text::LoadFromFile(list, path);
      EXPECT_EQ(list, c.lines);
    } else {
      // The message must also name the path exactly as kelvora::Quote renders it.
      EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::LoadFromFile(list, path); }, c.fault,
                                                 {c.refusal, kelvora::Quote(path)}));
      EXPECT_EQ(list, TStringList{"старое"});
    }
    // Both pipe cases call mkfifo on the same name, which fails while that name exists, so it is
    // removed after each case; remove_all on a missing name does nothing.
    std::filesystem::remove_all(dir / "канал");
  }
}

TEST(LoadFromFile, TheSizeLimitNamesBothSizes) {
  testsupport::TempDir dir;
  const std::string path = dir / "huge.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // 100 × 1024 × 1024 = 104857600 bytes, which the message shows as 100,0 МБ, with a decimal
  // comma.
  ASSERT_EQ(::ftruncate(fd, 100 * 1024 * 1024), 0);
  ::close(fd);
  TStringList list;
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::LoadFromFile(list, path); }, kelvora::Fault::Input,
                                             {"100,0 МБ (104857600 байт)", "не больше 64 МБ"}));
}

// What text::LoadFromFile makes of `bytes`: the lines, or the message
// without its subject, "Файл «…»".
struct Reading {
  TStringList lines;
  std::string refusal;
  // The defaulted == compares both lines and refusal, so EXPECT_EQ can set a pipe's reading
  // against a file's.
  bool operator==(const Reading&) const = default;
};

// Runs `read` and turns a kelvora::Error into its message with `subject` cut off, keeping the
// space after it. A file's refusal and standard input's refusal then compare equal when only the
// subject differs. Any other exception passes through.
template <typename Read>
Reading ReadingOf(Read read, const std::string& subject) {
  Reading r;
  try {
    r.lines = read();
  } catch (const kelvora::Error& e) {
    EXPECT_EQ(e.fault(), kelvora::Fault::Input) << e.what();
    r.refusal = e.what();
    EXPECT_TRUE(r.refusal.starts_with(subject + " ")) << r.refusal;
    r.refusal.erase(0, subject.size());
  }
  return r;
}

// Standard input is held to the file rules, through the same code.
TEST(ReadStandardInput, APipeGivesWhatAFileOfTheSameBytesGives) {
  testsupport::TempDir dir;
  // The last case puts zero bytes after 196608 newlines, more than a Linux pipe's default 64 KiB
  // buffer, so the reader must keep draining while the writer blocks.
  const std::string cases[] = {
      "привет\nмир\n",
      "\xEF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0",
      Utf16FileBytes(u"привет\r\nмир 🙂", true),
      std::string("а\nб\0в", 8),
      "да\nне\xFF\n",
      "\xEC\xE0\n\x98",
      Utf16FileBytes(u"да", false) + "x",
      std::string(3 * 65536, '\n') + std::string(3, '\0'),
  };
  // `stop` stays false, since nothing here asks the reading to end early.
  const std::atomic<bool> stop{false};
  std::signal(SIGPIPE, SIG_IGN);  // a refusal may come before the writer is done
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    testsupport::WriteFile(dir / "list.txt", bytes);
    const Reading fromFile = ReadingOf(
        [&] {
          TStringList list;
          text::LoadFromFile(list, dir / "list.txt");
          return list;
        },
        "Файл " + kelvora::Quote(dir / "list.txt"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      std::size_t at = 0;
      // Loops over partial writes; a failed write (n < 0, for example EPIPE once the reader has
      // stopped) ends the loop. Closing fds[1] gives the reader end of file.
      for (ssize_t n = 0; at < bytes.size() && n >= 0; at += static_cast<std::size_t>(n))
        n = write(fds[1], bytes.data() + at, bytes.size() - at);
      close(fds[1]);
    });
    // Reads on this thread while the writer fills the pipe, then closes the read end before the
    // join. A writer still blocked then gets EPIPE instead of waiting forever.
    const Reading fromPipe = ReadingOf([&] { return text::ReadStandardInput(stop, fds[0]); }, "Стандартный ввод");
    close(fds[0]);
    writer.join();
    EXPECT_EQ(fromPipe, fromFile) << fromPipe.refusal << "\n" << fromFile.refusal;
  }
}

// What is not a stream of text, or not there at all, is refused as the input's fault.
TEST(ReadStandardInput, AFolderOrAClosedDescriptorIsRefused) {
  testsupport::TempDir dir;
  const std::atomic<bool> stop{false};
  // A folder opened read-only still gives a descriptor, which ReadStandardInput must call a
  // folder.
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::ReadStandardInput(stop, folder); }, kelvora::Fault::Input,
                                             {"Стандартный ввод", "это папка"}));
  close(folder);
  // After close the number names no open descriptor, which is refused as closed input.
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::ReadStandardInput(stop, folder); }, kelvora::Fault::Input,
                                             {"Стандартный ввод закрыт"}));
  // /dev/zero never ends; its first zero byte ends the reading.
  const int zero = open("/dev/zero", O_RDONLY);
  // Byte 1: the very first byte read is zero.
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::ReadStandardInput(stop, zero); }, kelvora::Fault::Input,
                                             {"нулевой байт (байт 1 "}));
  close(zero);
}

TEST(ParseInteger, DecimalIntegersOnlyAndTheRangeAsked) {
  // The range of a 32-bit int.
  constexpr std::int64_t kLo = -2147483648LL, kHi = 2147483647LL;
  struct Case {
    std::string text;
    std::int64_t value;
    std::string error;  // empty: accepted
  };
  const std::string notInteger = "не является целым числом", outside = "вне допустимого диапазона";
  // A leading + and leading zeros are taken. Spaces, a second sign, hex, a decimal point and
  // non-ASCII bytes are refused.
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
      // The message must quote the text in «» and give the reason.
      EXPECT_TRUE(testsupport::ThrowsErrorNaming([&] { text::ParseInteger(c.text, kLo, kHi); }, kelvora::Fault::Input,
                                                 {"«" + c.text + "»", c.error}));
    }
  }
  // The full 64-bit range and narrow ones alike.
  EXPECT_EQ(text::ParseInteger("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
  EXPECT_EQ(text::ParseInteger("9223372036854775807", INT64_MIN, INT64_MAX), INT64_MAX);
  // A narrow range names both bounds in the message.
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { text::ParseInteger("11", -10, 10); }, kelvora::Fault::Input,
                                             {"«11»", "от -10 до 10"}));
  // A value below a lower bound of 0 is refused too.
  EXPECT_TRUE(testsupport::ThrowsErrorNaming([] { text::ParseInteger("-1", 0, 10); }, kelvora::Fault::Input, {"«-1»"}));
}

TEST(Utf, CyrillicAndAstralRoundTripAndBadBytesDoNotFail) {
  const std::string s = "Съешь ёж 🙂";
  // The round trip keeps the emoji, which needs a surrogate pair in UTF-16.
  EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16(s)), s);
  // A bad byte becomes U+FFFD instead of throwing, and the byte after it still converts.
  EXPECT_EQ(text::Utf8ToUtf16("\xFF" "a"), u"\uFFFDa");
  EXPECT_FALSE(text::IsValidUtf8("\xC0\x80"));
  EXPECT_TRUE(text::IsValidUtf8(s));
}

}  // namespace
