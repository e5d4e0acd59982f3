// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tests speak as the programs do (kelvora::UseUserLanguage), in the
// language ctest gives them: Russian (tests/CMakeLists.txt).

namespace testsupport {

// A locale the environment names but the system lacks would turn every
// message English without a word; this ends the test at once instead,
// saying how to get it.
void UseTestLanguage();

}  // namespace testsupport
