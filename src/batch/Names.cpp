// SPDX-License-Identifier: GPL-3.0-or-later
#include "Names.h"

#include <cstdio>
#include <system_error>

#include "Error.h"
#include "Stress.h"
#include "Text.h"

namespace batch {
namespace {

// NAME_MAX of every common Linux file system.
constexpr std::size_t kMaxFileNameBytes = 255;

// Length of the UTF-8 space character at the start of `s`, or 0.
std::size_t SpaceAt(std::string_view s) {
  if (s.starts_with(' ') || s.starts_with('\t') || s.starts_with('\v') || s.starts_with('\f')) return 1;
  if (s.starts_with("\u00A0")) return 2;
  for (const std::string_view space : {"\u1680", "\u202F", "\u205F", "\u3000"})
    if (s.starts_with(space)) return 3;
  // U+2000 to U+200A: E2 80 80 to E2 80 8A.
  if (s.size() >= 3 && s.starts_with("\xE2\x80") && static_cast<unsigned char>(s[2]) >= 0x80 &&
      static_cast<unsigned char>(s[2]) <= 0x8A)
    return 3;
  return 0;
}

// Whether `file` is the very entry `listFile` names (the same directory
// entry, or one the file system takes for it, as on a case-blind disk). A
// symbolic link under the name is not: the render replaces the link and
// leaves what it points to alone.
bool IsTheListFile(const std::filesystem::path& file, const std::filesystem::path& listFile) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return false;
  return std::filesystem::equivalent(file, listFile, ec) && !ec;
}

}  // namespace

std::string FileNameOf(std::string_view line) { return russian::StripMarks(line); }

bool IsBlankBatchLine(std::string_view line) {
  while (!line.empty()) {
    const std::size_t n = SpaceAt(line);
    if (n == 0) return false;
    line.remove_prefix(n);
  }
  return true;
}

std::optional<std::string> BatchNameProblem(std::string_view line, const std::filesystem::path& listFile,
                                            const std::filesystem::path& outDir) {
  if (line.find('/') != std::string_view::npos || line == "." || line == "..")
    return "не может быть именем файла: имя не должно содержать «/» и не может быть «.» или «..»";
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", b);
      return std::string("не может быть именем файла: в ней управляющий символ ") + code;
    }
  }
  // Caught here, before the line is spoken, rather than by the rename at the end.
  if (line.size() + 4 > kMaxFileNameBytes)
    return "не может быть именем файла: имя с «.wav» длиннее " + std::to_string(kMaxFileNameBytes) + " байт";
  if (!listFile.empty() && IsTheListFile(outDir / (std::string(line) + ".wav"), listFile))
    return "не может быть именем файла: файл " + kelvora::Quote(std::string(line) + ".wav") +
           " — это сам список строк, он был бы затёрт";
  return std::nullopt;
}

std::string QuoteBatchLine(std::string_view line) {
  std::string shown;
  shown.reserve(line.size());
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      shown += c;
      continue;
    }
    text::AppendUtf8(shown, b == 0x7F ? 0x2421 : 0x2400 + b);
  }
  return kelvora::Quote(shown);
}

std::string LineRef(std::size_t lineNumber, std::string_view line) {
  return "Строка " + std::to_string(lineNumber) + " " + QuoteBatchLine(line);
}

}  // namespace batch
