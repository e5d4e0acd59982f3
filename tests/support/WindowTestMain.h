// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// main() of a window test: the program's own application object, named as
// the program names it, then every slot of the test object.

#include <QtTest>

#include "Forms.h"
#include "Language.h"

namespace testsupport {

template <class TestObject>
int RunWindowTest(int argc, char** argv) {
  UseTestLanguage();
  TApplication app(argc, argv);
  TApplication::setApplicationDisplayName("Kelvora");
  TestObject test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace testsupport

#define KELVORA_WINDOW_TEST_MAIN(TestObject) \
  int main(int argc, char** argv) { return testsupport::RunWindowTest<TestObject>(argc, argv); }
