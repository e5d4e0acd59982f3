// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manifest.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Error.h"
#include "WriteAll.h"

namespace batch {
namespace {

std::string Number(double value, int decimals) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace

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
  Put("line,file,text,duration_s,peak_dbfs,loudness_lufs,gain_db,peak_limited\r\n");
}

void Manifest::Put(const std::string& s) {
  pending_ += s;
  if (pending_.size() >= 65536) Flush();
}

void Manifest::Flush() {
  if (const int err = files::WriteAll(file_.fd(), pending_))
    throw kelvora::WorldError("Не удалось записать таблицу " + kelvora::Quote(file_.target()) + ": " +
                              std::strerror(err));
  pending_.clear();
}

void Manifest::Row(std::size_t lineNumber, const std::string& fileName, const std::string& text,
                   const render::FileReport& report) {
  Put(std::to_string(lineNumber) + "," + CsvField(fileName) + "," + CsvField(text) + "," +
      Number(report.level.seconds, 3) + "," + Number(report.level.peakDbfs, 2) + "," +
      Number(report.level.lufs, 2) + "," + Number(report.gain.db, 2) + "," +
      (report.gain.peakLimited ? "yes" : "no") + "\r\n");
}

void Manifest::Commit() {
  Flush();
  file_.Commit();
}

}  // namespace batch
