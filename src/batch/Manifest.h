// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of rendered files: CSV (RFC 4180: CRLF rows, fields quoted
// where needed, quotes doubled), UTF-8, one header row. It is written beside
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

  void Row(std::size_t lineNumber, const std::string& fileName, const std::string& text, const render::FileReport& report);
  void Commit();

 private:
  void Put(const std::string& s);
  void Flush();
  files::AtomicFile file_;
  std::string pending_;
};

}  // namespace batch
