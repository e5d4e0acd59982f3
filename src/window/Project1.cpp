// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string_view>

#include "Forms.h"
#include "Unit1.h"
#include "Version.h"

int main(int argc, char** argv) {
  // Answered before Qt starts, so it works without a display.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    const bool written = std::printf("kelvora %s\n", kelvora::kVersion) > 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
  }
  TApplication application(argc, argv);
  TApplication::setApplicationName("kelvora");
  TApplication::setApplicationDisplayName("Kelvora");
  TForm1 form;
  form.show();
  return TApplication::exec();
}
