// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Error.h"

namespace stimulus {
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

Manifest::Manifest(const std::string& path) : path_(path) {
  std::string pattern = path + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0)
    throw kelvora::WorldError("Не удалось создать таблицу " + kelvora::Quote(path) + ": " + std::strerror(errno));
  temp_ = pattern;
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    std::remove(temp_.c_str());
    throw kelvora::WorldError("Не удалось создать таблицу " + kelvora::Quote(path) + ": " + std::strerror(errno));
  }
  // mkstemp makes it private; a table is as readable as any file the user writes.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  Put("line,file,text,duration_s,peak_dbfs,loudness_lufs,gain_db,peak_limited\r\n");
}

Manifest::~Manifest() {
  if (file_) {
    std::fclose(file_);
    std::remove(temp_.c_str());
  }
}

void Manifest::Put(const std::string& s) {
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size())
    throw kelvora::WorldError("Не удалось записать таблицу " + kelvora::Quote(path_) + ": " + std::strerror(errno));
}

void Manifest::Row(std::size_t lineNumber, const std::string& fileName, const std::string& text,
                   const FileReport& report) {
  Put(std::to_string(lineNumber) + "," + CsvField(fileName) + "," + CsvField(text) + "," +
      Number(report.level.seconds, 3) + "," + Number(report.level.peakDbfs, 2) + "," +
      Number(report.level.lufs, 2) + "," + Number(report.gain.db, 2) + "," +
      (report.gain.peakLimited ? "yes" : "no") + "\r\n");
}

void Manifest::Commit() {
  std::FILE* f = file_;
  file_ = nullptr;
  const bool failed = std::fflush(f) != 0 || std::ferror(f);
  const int error = errno;
  if (std::fclose(f) != 0 || failed) {
    std::remove(temp_.c_str());
    throw kelvora::WorldError("Не удалось записать таблицу " + kelvora::Quote(path_) + ": " + std::strerror(error));
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    std::remove(temp_.c_str());
    throw kelvora::WorldError("Не удалось записать таблицу " + kelvora::Quote(path_) + ": " + std::strerror(e));
  }
}

}  // namespace stimulus
