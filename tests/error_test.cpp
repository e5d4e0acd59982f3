// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "Error.h"

namespace {

TEST(Quote, CutsLongValuesAtEightyCharactersNotBytes) {
  struct Case {
    std::string value, quoted;
  };
  std::string eighty, eightyOne, russian81;
  for (int i = 0; i < 80; ++i) eighty += 'a', russian81 += "ж";
  eightyOne = eighty + "b";
  russian81 += "я";
  std::string russian80 = russian81.substr(0, russian81.size() - 2);
  const Case cases[] = {
      {"", "«»"},
      {"мир", "«мир»"},
      {eighty, "«" + eighty + "»"},
      {eightyOne, "«" + eighty + "…»"},
      {russian81, "«" + russian80 + "…»"},
      {std::string(1 << 20, 'x'), "«" + std::string(80, 'x') + "…»"},
  };
  for (const auto& c : cases) EXPECT_EQ(kelvora::Quote(c.value), c.quoted) << c.value.substr(0, 20);
}

TEST(Error, CarriesWhoseFaultItIs) {
  EXPECT_EQ(kelvora::InputError("x").fault(), kelvora::Fault::Input);
  EXPECT_EQ(kelvora::WorldError("y").fault(), kelvora::Fault::World);
  EXPECT_STREQ(kelvora::WorldError("нет диска").what(), "нет диска");
}

}  // namespace
