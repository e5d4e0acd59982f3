// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of rendered files, one row a file in list order: CSV (RFC 4180:
// CRLF rows, fields quoted where needed, quotes doubled, one header row of
// identifier-safe names, as experiment software's conditions files want),
// or for a name ending in ".json" a JSON array of objects with the same
// names and each file's path relative to the table, ready as a timeline
// variable list and a preload list. UTF-8 either way. It is written beside
// its name and takes that name only once it is complete.

#include <cstddef>
#include <string>

#include "AtomicFile.h"
#include "Files.h"

namespace batch {

std::string CsvField(const std::string& value);

class Manifest {
 public:
  // Throws a world error naming the file when it cannot be created.
  explicit Manifest(const std::string& path);
  // An unfinished table is dropped unless Commit ran.
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  // `wavPath` as the batch wrote it; `ipa` and `stress` as render::IpaOf and
  // render::StressOf give them (0: unknown); `textgrid` when one is beside it.
  void Row(std::size_t lineNumber, const std::string& wavPath, const std::string& text,
           const render::FileReport& report, const std::string& ipa, int stress, bool textgrid);
  void Commit();

 private:
  void Put(const std::string& s);
  void Flush();
  std::string Relative(const std::string& path) const;
  files::AtomicFile file_;
  bool json_;
  std::string folder_;  // the table's, absolute
  std::size_t rows_ = 0;
  std::string pending_;
};

}  // namespace batch
