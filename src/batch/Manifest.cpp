// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manifest.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "Error.h"
#include "Json.h"
#include "WriteAll.h"

namespace batch {
namespace {

namespace fs = std::filesystem;

// With a decimal point whatever the locale.
std::string Number(double value, int decimals) {
  // A silent file's level is infinite, and the CSV gives it as "inf" or "-inf".
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  // std::to_chars ignores the locale, so 1.23456 with 3 decimals is always "1.235". A value whose
  // fixed form outgrows 64 characters gives an empty field.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// JSON has no infinity: silence has no level, so none is given.
std::string JsonNumber(double value, int decimals) { return std::isinf(value) ? "null" : Number(value, decimals); }

// Shorter than five bytes, a name cannot hold ".json". "OUT.JSON" lowers to ".json" and counts.
bool EndsWithJson(const std::string& path) {
  if (path.size() < 5) return false;
  std::string ext = path.substr(path.size() - 5);
  // ASCII alone: std::tolower follows the user's locale, and a Turkish one keeps 'I' as it is.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".json";
}

}  // namespace

std::string CsvField(const std::string& value) {
  // Only a comma, a quote, CR or LF makes quoting needed. The field a"b becomes "a""b": each quote
  // is doubled, and the whole is wrapped in quotes.
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

Manifest::Manifest(const std::string& path) : file_(path), json_(EndsWithJson(path)) {
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  // A bare name has an empty parent, which means the working directory. Failures of absolute or
  // weakly_canonical land in `ec` and are not reported.
  folder_ = fs::weakly_canonical(fs::absolute(parent.empty() ? fs::path(".") : parent, ec), ec).string();
  // The header or opening bracket is queued at once, so a table committed with no rows is still
  // complete.
  Put(json_ ? "[" : "line,file,text,duration_s,peak_dbfs,loudness_lufs,gain_db,peak_limited,ipa,stress\r\n");
}

std::string Manifest::Relative(const std::string& path) const {
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_relative(folder_).string();
}

void Manifest::Put(const std::string& s) {
  pending_ += s;
  // Rows gather in memory and are written once 64 KiB build up, not one write a row.
  if (pending_.size() >= 65536) Flush();
}

void Manifest::Flush() {
  // WriteAll returns an errno value, zero on success. On failure it throws before the buffer is
  // cleared.
  if (const int err = files::WriteAll(file_.fd(), pending_))
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("Could not write the table {1}: {2}"),
                                              kelvora::Quote(file_.target()), std::strerror(err)));
  pending_.clear();
}

void Manifest::Row(std::size_t lineNumber, const std::string& wavPath, const std::string& text,
                   const render::FileReport& r, const std::string& ipa, int stress, bool textgrid) {
  if (!json_) {
    // The CSV's file column holds only the file's name, not a relative path. A stress of 0 leaves
    // its field empty.
    Put(std::to_string(lineNumber) + "," + CsvField(fs::path(wavPath).filename().string()) + "," + CsvField(text) +
        "," + Number(r.level.seconds, 3) + "," + Number(r.level.peakDbfs, 2) + "," + Number(r.level.lufs, 2) + "," +
        Number(r.gain.db, 2) + "," + (r.gain.peakLimited ? "yes" : "no") + "," + CsvField(ipa) + "," +
        (stress ? std::to_string(stress) : "") + "\r\n");
    return;
  }
  // rows_ puts a comma before every object but the first. Each object starts on its own line,
  // indented two spaces.
  std::string row = std::string(rows_++ ? "," : "") + "\n  {\"line\": " + std::to_string(lineNumber) +
                    ", \"file\": " + text::JsonString(Relative(wavPath)) + ", \"text\": " + text::JsonString(text) +
                    ", \"duration_s\": " + JsonNumber(r.level.seconds, 3) + ", \"peak_dbfs\": " +
                    JsonNumber(r.level.peakDbfs, 2) + ", \"loudness_lufs\": " + JsonNumber(r.level.lufs, 2) +
                    ", \"gain_db\": " + JsonNumber(r.gain.db, 2) +
                    ", \"peak_limited\": " + (r.gain.peakLimited ? "true" : "false") +
                    ", \"ipa\": " + text::JsonString(ipa) + ", \"stress\": " + (stress ? std::to_string(stress) : "null");
  if (textgrid) row += ", \"textgrid\": " + text::JsonString(Relative(render::TextGridPathOf(wavPath)));
  Put(row + "}");
}

void Manifest::Commit() {
  // With rows, the bracket closes on a line of its own. Without rows, the table reads "[]".
  if (json_) Put(rows_ ? "\n]\n" : "]\n");
  Flush();
  file_.Commit();
}

}  // namespace batch
