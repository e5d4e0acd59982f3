// SPDX-License-Identifier: GPL-3.0-or-later
// A line accepted as a batch file name never names a file outside the
// output folder: line + ".wav" stays one entry directly inside it, with no
// control character (C0 or C1) and nothing that turns the direction of the
// text in it. A blank line is never a name. Checking a whole list says what
// checking each line says. A message shows the line with none of these in it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Names.h"
#include "Text.h"

namespace {

bool Hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path work("/work/dir");
  const std::string quoted = batch::QuoteBatchLine(line);
  if (!text::IsValidUtf8(quoted)) std::abort();
  for (std::size_t at = 0; at < quoted.size();)
    if (Hidden(text::NextCodePoint(quoted, at))) std::abort();
  static const batch::BatchNames names({}, work, {".wav"});
  if (names.Problem(line).has_value() != batch::BatchNameProblem(line, {}, work).has_value()) std::abort();
  if (batch::IsBlankBatchLine(line) || batch::BatchNameProblem(line, {}, work)) return 0;
  for (std::size_t at = 0; at < line.size();)
    if (Hidden(text::NextCodePoint(line, at))) std::abort();
  const std::filesystem::path file = (work / (line + ".wav")).lexically_normal();
  if (file.parent_path() != work || file.filename() != line + ".wav") std::abort();
  return 0;
}
