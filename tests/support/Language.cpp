// SPDX-License-Identifier: GPL-3.0-or-later
#include "Language.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "I18n.h"

namespace testsupport {

void UseTestLanguage() {
  // setlocale with an empty name takes the locale from LC_ALL, the LC_* variables and LANG; a null
  // result means the named locale is missing, so the test ends with status 1 before any test runs.
  if (!std::setlocale(LC_ALL, "")) {
    const char* all = std::getenv("LC_ALL");
    const char* lang = std::getenv("LANG");
    std::fprintf(stderr, "The locale %s is not installed; scripts/install-deps.sh builds it.\n",
                 all && *all ? all
                 : lang      ? lang
                             : "asked for");
    std::exit(1);
  }
  kelvora::UseUserLanguage();
}

}  // namespace testsupport
