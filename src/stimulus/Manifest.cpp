// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manifest.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Error.h"

namespace stimulus {
namespace {

// Infinite values print as "inf" or "-inf"; others print in fixed notation with `decimals` places,
// so 1.23456 at 2 gives "1.23".
std::string Number(double value, int decimals) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace

// Only a value holding a comma, quote, CR or LF is quoted; each quote inside is doubled, so a"b,c
// becomes "a""b,c".
std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

Manifest::Manifest(const std::string& path) : file_(path) {
  // The header row goes first, and every row ends in CRLF, as CSV expects.
  Put("line,file,text,duration_s,peak_dbfs,loudness_lufs,gain_db,peak_limited\r\n");
}

void Manifest::Put(const std::string& s) {
  pending_ += s;
  if (pending_.size() >= 65536) Flush();
}

void Manifest::Flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(file_.fd(), pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as ENOSPC; only EINTR is retried.
    if (n <= 0)
      throw kelvora::WorldError("Не удалось записать таблицу " + kelvora::Quote(file_.target()) + ": " +
                                std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

void Manifest::Row(std::size_t lineNumber, const std::string& fileName, const std::string& text,
                   const FileReport& report) {
  Put(std::to_string(lineNumber) + "," + CsvField(fileName) + "," + CsvField(text) + "," +
      Number(report.level.seconds, 3) + "," + Number(report.level.peakDbfs, 2) + "," +
      Number(report.level.lufs, 2) + "," + Number(report.gain.db, 2) + "," +
      (report.gain.peakLimited ? "yes" : "no") + "\r\n");
}

// Rows still held are written before the commit, and a failed write throws before the commit is
// reached.
void Manifest::Commit() {
  Flush();
  file_.Commit();
}

}  // namespace stimulus
