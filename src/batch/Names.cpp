// SPDX-License-Identifier: GPL-3.0-or-later
#include "Names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "AtomicFile.h"
#include "Error.h"
#include "Stress.h"
#include "Text.h"

namespace batch {
namespace {

// NAME_MAX of every common Linux file system.
constexpr std::size_t kMaxFileNameBytes = 255;

std::string CodeOf(char32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  return code;
}

// C1 controls act on terminals as the C0 ones do (U+009B is CSI).
bool IsC1Control(char32_t cp) { return cp >= 0x80 && cp <= 0x9F; }
// Overrides and isolates reorder what follows them: "x\u202Eexe.txt" shows as "xtxt.exe".
bool TurnsDirection(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

// What the line alone says of its use as a name, the longest of `extensions` added.
std::optional<std::string> SyntaxProblem(std::string_view line, std::string_view longestExtension) {
  if (line.find('/') != std::string_view::npos || line == "." || line == "..")
    return kelvora::Tr("a name must not hold “/” and cannot be “.” or “..”");
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return kelvora::Format(kelvora::Tr("it holds the control character {1}"), CodeOf(b));
      ++i;
      continue;
    }
    const char32_t cp = text::NextCodePoint(line, i);
    if (IsC1Control(cp)) return kelvora::Format(kelvora::Tr("it holds the control character {1}"), CodeOf(cp));
    if (TurnsDirection(cp))
      return kelvora::Format(kelvora::Tr("it holds the text direction control character {1}"), CodeOf(cp));
  }
  // Caught here, before the line is spoken, rather than by the rename at the end.
  if (line.size() + longestExtension.size() > kMaxFileNameBytes)
    return kelvora::Format(kelvora::Tr("the name with “{1}” is longer than {2} bytes"), longestExtension,
                           kMaxFileNameBytes);
  return std::nullopt;
}

std::string ListProblem(const std::string& file) {
  return kelvora::Format(kelvora::Tr("the file {1} is the list itself, it would be overwritten"), kelvora::Quote(file));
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

bool EndsWithIgnoringCase(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), s.end() - static_cast<std::ptrdiff_t>(end.size()), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.empty() ? "." : a.c_str(), &sa) == 0 && ::stat(b.empty() ? "." : b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string FileNameOf(std::string_view line) { return russian::StripMarks(line); }

bool IsBlankBatchLine(std::string_view line) { return text::TrimSpaces(line).empty(); }

std::optional<std::string> BatchNameProblem(std::string_view line, const std::filesystem::path& listFile,
                                            const std::filesystem::path& outDir) {
  return LineNames(listFile, outDir).Problem(line);
}

TheList::TheList(std::filesystem::path listFile, const std::filesystem::path& outDir,
                 const std::vector<std::string>& extensions)
    : listFile_(std::move(listFile)), outDir_(outDir) {
  // The list can only be overwritten through its own name in its own folder
  // (a hard link under a line's name is replaced, and the list stays); a
  // case-blind disk also takes NAME.WAV for name.wav, which only a list whose
  // name ends as a line's file does could suffer, and then each line is looked up.
  struct stat st {};
  if (!listFile_.empty() && ::lstat(listFile_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
      SameFolder(listFile_.parent_path(), outDir_)) {
    const std::string name = listFile_.filename().string();
    entries_.push_back(name);
    for (const std::string& extension : extensions) lookUpEach_ = lookUpEach_ || EndsWithIgnoringCase(name, extension);
  }
}

bool TheList::Is(const std::string& file) const {
  return lookUpEach_ ? IsTheListFile(outDir_ / file, listFile_)
                     : std::find(entries_.begin(), entries_.end(), file) != entries_.end();
}

LineNames::LineNames(std::filesystem::path listFile, const std::filesystem::path& outDir)
    : list_(std::move(listFile), outDir, {".wav"}) {}

std::optional<std::string> LineNames::Problem(std::string_view line) const {
  if (auto problem = SyntaxProblem(line, ".wav")) return problem;
  const std::string file = std::string(line) + ".wav";
  if (list_.Is(file)) return ListProblem(file);
  return std::nullopt;
}

BatchNames::BatchNames(std::filesystem::path listFile, std::filesystem::path outDir,
                       std::vector<std::string> extensions)
    : extensions_(std::move(extensions)), list_(std::move(listFile), outDir, extensions_) {
  const std::string folder = outDir.empty() ? "." : outDir.string();
  // Only what is not a regular file is kept: in most folders nothing.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  for (const dirent* e; (e = ::readdir(dir.get())) != nullptr;) {
    if (e->d_type == DT_REG) continue;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (const auto what = files::ReplaceProblem(folder + "/" + name, name)) notFiles_.emplace(name, *what);
  }
}

std::optional<std::string> BatchNames::Problem(std::string_view name) const {
  std::size_t longest = 0;
  for (std::size_t i = 1; i < extensions_.size(); ++i)
    if (extensions_[i].size() > extensions_[longest].size()) longest = i;
  if (auto problem = SyntaxProblem(name, extensions_.empty() ? ".wav" : extensions_[longest])) return problem;
  for (const std::string& extension : extensions_) {
    std::string file(name);
    file += extension;
    if (list_.Is(file)) return ListProblem(file);
    if (const auto it = notFiles_.find(file); it != notFiles_.end()) return it->second;
  }
  return std::nullopt;
}

std::string QuoteBatchLine(std::string_view line) {
  std::string shown;
  shown.reserve(line.size());
  const auto code = [&](const std::string& c) { shown += "⟨" + c + "⟩"; };
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != 0x7F) shown += static_cast<char>(b);
      else text::AppendUtf8(shown, b == 0x7F ? 0x2421 : 0x2400 + b);
      ++i;
      continue;
    }
    const std::size_t at = i;
    const char32_t cp = text::NextCodePoint(line, i);
    if (i == at + 1) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      code(hex);
    } else if (IsC1Control(cp) || TurnsDirection(cp)) {
      code(CodeOf(cp));
    } else {
      shown.append(line.substr(at, i - at));
    }
  }
  return kelvora::Quote(shown);
}

std::string LineRef(std::size_t lineNumber, std::string_view line) {
  return kelvora::Format(kelvora::Tr("Line {1} {2}"), lineNumber, QuoteBatchLine(line));
}

std::string StressVariantsProblem(std::size_t firstNumber, std::string_view first, std::size_t lineNumber,
                                  std::string_view line) {
  return kelvora::Format(kelvora::Tr("{1} and {2} differ only in stress marks; both would be {3}"),
                         LineRef(firstNumber, first), LineRef(lineNumber, line),
                         kelvora::Quote(FileNameOf(line) + ".wav"));
}

}  // namespace batch
