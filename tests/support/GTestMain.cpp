// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the GoogleTest tests: the program's language first, as the
// programs themselves start.
#include <gtest/gtest.h>

#include "Language.h"

int main(int argc, char** argv) {
  testsupport::UseTestLanguage();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
