// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Error.h"

namespace {

TEST(Quote, CutsLongValuesAtEightyCharactersNotBytes) {
  struct Case {
    std::string value, quoted;
  };
  std::string eighty, eightyOne, russian81;
  // Each "ж" is two bytes in UTF-8, so russian81 ends as 81 characters but 162 bytes, which checks
  // that the cut counts characters.
  for (int i = 0; i < 80; ++i) eighty += 'a', russian81 += "ж";
  eightyOne = eighty + "b";
  russian81 += "я";
  // Dropping the last two bytes removes the one "я" and leaves 80 "ж".
  std::string russian80 = russian81.substr(0, russian81.size() - 2);
  const Case cases[] = {
      {"", "«»"},
      {"мир", "«мир»"},
      {eighty, "«" + eighty + "»"},
      {eightyOne, "«" + eighty + "…»"},
      {russian81, "«" + russian80 + "…»"},
      {std::string(1 << 20, 'x'), "«" + std::string(80, 'x') + "…»"},
  };
  // Only the first 20 bytes of the value go into a failure message, which keeps the megabyte case
  // readable.
  for (const auto& c : cases) EXPECT_EQ(kelvora::Quote(c.value), c.quoted) << c.value.substr(0, 20);
}

TEST(Error, CarriesWhoseFaultItIs) {
  EXPECT_EQ(kelvora::InputError("x").fault(), kelvora::Fault::Input);
  EXPECT_EQ(kelvora::WorldError("y").fault(), kelvora::Fault::World);
  EXPECT_STREQ(kelvora::WorldError("нет диска").what(), "нет диска");
}

// The core's messages follow the locale: the English texts under C and an
// English locale, the Russian catalogue under a Russian one.
TEST(Messages, FollowTheLocale) {
  // The locale name is copied into a string because setlocale may overwrite the buffer it returns
  // on a later call.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  struct Case {
    const char* locale;
    std::string quoted, stopped;
  };
  for (const Case& c : {Case{"C", "“мир”", "Stopped"}, Case{"en_US.UTF-8", "“мир”", "Stopped"},
                        Case{"ru_RU.UTF-8", "«мир»", "Остановлено"}}) {
    ASSERT_TRUE(std::setlocale(LC_ALL, c.locale)) << c.locale << " is not installed";
    EXPECT_EQ(kelvora::Quote("мир"), c.quoted) << c.locale;
    EXPECT_EQ(kelvora::Stopped().what(), c.stopped) << c.locale;
  }
  // Restores the saved locale so later tests run under the one they started with.
  std::setlocale(LC_ALL, before.c_str());
}

TEST(Format, PutsEachValueWhereTheTextSaysAndReadsNoValueAsText) {
  EXPECT_EQ(kelvora::Format("{2} before {1}, {1} again", "a", 7), "7 before a, a again");
  // An argument that looks like a placeholder is inserted as it is and never expanded.
  EXPECT_EQ(kelvora::Format("line {1}: {2}", "{2}", "x"), "line {2}: x");
  // An index with no argument and a non-numeric name are both left in the text unchanged.
  EXPECT_EQ(kelvora::Format("{3} and {x} stay", "a"), "{3} and {x} stay");
}

}  // namespace
