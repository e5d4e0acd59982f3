// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which lines of a batch list become files, and which are refused. The window
// and the command line both decide through here.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace batch {

// The name a line's file takes, ".wav" aside: the line without its stress
// marks, so пак+ута is spoken as marked into пакута.wav.
std::string FileNameOf(std::string_view line);

// An empty line, or one of spaces and tabs only (Unicode spaces too): it
// names nothing, so it is skipped and writes no file.
bool IsBlankBatchLine(std::string_view line);

// Why `line` cannot name its file line + ".wav" in `outDir`, or nothing if it
// can. A line is refused when it could lead out of the folder (it holds "/",
// or is "." or ".."), when it holds a control character (U+0000 to U+001F,
// U+007F, U+0080 to U+009F) or one that turns the direction of the text
// (U+202A to U+202E, U+2066 to U+2069), when its file name would be longer
// than 255 bytes, or when its file would be `listFile` itself. The reason
// completes "Line k “…” cannot be a file name: …".
std::optional<std::string> BatchNameProblem(std::string_view line, const std::filesystem::path& listFile,
                                            const std::filesystem::path& outDir);

// Whether a file in the output folder would be the list itself, found once
// for a whole list rather than looked up once a line.
class TheList {
 public:
  // `extensions`: the endings a line's files take.
  TheList(std::filesystem::path listFile, const std::filesystem::path& outDir, const std::vector<std::string>& extensions);
  // `file`: a name in the output folder.
  bool Is(const std::string& file) const;

 private:
  std::filesystem::path listFile_, outDir_;
  std::vector<std::string> entries_;  // the folder's names of the list itself
  bool lookUpEach_ = false;           // the list could be taken for a line's file on a case-blind disk
};

// BatchNameProblem for each line of one list, the list's place found once.
class LineNames {
 public:
  LineNames(std::filesystem::path listFile, const std::filesystem::path& outDir);
  std::optional<std::string> Problem(std::string_view line) const;

 private:
  TheList list_;
};

// The same rules for a whole list checked before anything is written, and
// one more: a line is refused when something other than a regular file, or
// a link to one, has its file's name (files::ReplaceProblem). The folder is
// read once rather than looked up once a line, so a list of a million lines
// is checked in a fraction of a second.
class BatchNames {
 public:
  // `extensions`: each line's files, ".wav" first (".TextGrid" too when
  // they are written). A folder that cannot be read is left for the writing
  // of the files to report.
  BatchNames(std::filesystem::path listFile, std::filesystem::path outDir, std::vector<std::string> extensions);
  // As BatchNameProblem, for each of the line's files.
  std::optional<std::string> Problem(std::string_view name) const;

 private:
  std::vector<std::string> extensions_;
  TheList list_;
  std::unordered_map<std::string, std::string> notFiles_;  // entry name: what it is
};

// The line as a message quotes it (kelvora::Quote), control characters shown
// as their visible symbols (U+2400 to U+2421), the C1 and direction controls
// and bytes that are not UTF-8 as ⟨U+009B⟩ and ⟨0x9B⟩, so the message stays
// readable and cannot act on the terminal.
std::string QuoteBatchLine(std::string_view line);

// "Line k “line”", as every message about a line of a list begins.
std::string LineRef(std::size_t lineNumber, std::string_view line);

// Two lines that differ only in their stress marks, so would be one file:
// what a list may not hold.
std::string StressVariantsProblem(std::size_t firstNumber, std::string_view first, std::size_t lineNumber,
                                  std::string_view line);

}  // namespace batch
