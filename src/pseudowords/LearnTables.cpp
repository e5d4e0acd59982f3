// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: learns the pseudo-word tables from the Russian dictionary.
//   kelvora-learn-tables DIC AFF OUT MIN-ENTRIES [FORMS-OUT]
// FORMS-OUT receives every word form read, one a line.

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "Tables.h"

int main(int argc, char** argv) {
  // Four positional arguments plus an optional FORMS-OUT are accepted; any other count prints the
  // usage and exits with 2, apart from the 1 used for read, write and learning failures.
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s DIC AFF OUT MIN-ENTRIES [FORMS-OUT]\n", argv[0]);
    return 2;
  }
  try {
    const auto t0 = std::chrono::steady_clock::now();
    std::ifstream dic(argv[1], std::ios::binary), aff(argv[2], std::ios::binary);
    if (!dic || !aff) {
      std::fprintf(stderr, "%s: cannot read %s or %s\n", argv[0], argv[1], argv[2]);
      return 1;
    }
    std::unique_ptr<std::ofstream> forms;
    // Without FORMS-OUT the pointer stays null, so forms.get() hands Learn a null stream.
    if (argc == 6) forms = std::make_unique<std::ofstream>(argv[5], std::ios::binary);
    pseudowords::LearnOptions options;
    // std::stoul throws on a MIN-ENTRIES that is not a number, and the catch below then reports it
    // and returns 1.
    options.minEntries = static_cast<std::uint32_t>(std::stoul(argv[4]));
    const std::string dicPath = argv[1];
    // Only the name after the last '/' is kept; with no '/' find_last_of gives npos, npos + 1
    // wraps to 0, and the whole path is used.
    options.source = "hunspell-ru " + dicPath.substr(dicPath.find_last_of('/') + 1) + " with every form of its affix rules";
    const pseudowords::Tables t = pseudowords::Learn(dic, aff, options, forms.get());
    // The forms file is checked before Save, so a failed write there stops the run before OUT is
    // written.
    if (forms && !forms->flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[5]);
      return 1;
    }
    t.Save(argv[3]);
    std::printf("%s: %llu entries, %llu forms, %zu stretches, spellings %zu states, sounds %zu states, %.1f s\n",
                argv[3], static_cast<unsigned long long>(t.entries), static_cast<unsigned long long>(t.forms),
                t.stretches.size(), t.spellings.States(), t.sounds.States(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
