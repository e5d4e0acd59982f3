// SPDX-License-Identifier: GPL-3.0-or-later
// A line accepted as a batch file name never names a file outside the
// output folder: its name (the line without stress marks) + ".wav" stays
// one entry directly inside it, with no control character in it. A blank
// line is never a name.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path work("/work/dir");
  const std::string quoted = batch::QuoteBatchLine(line);
  if (quoted.find_first_of(std::string("\0\x01\x1F\x7F", 4)) != std::string::npos) std::abort();
  if (batch::IsBlankBatchLine(line)) return 0;
  const std::string name = batch::FileNameOf(line);
  if (batch::BatchNameProblem(name, {}, work)) return 0;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  const std::filesystem::path file = (work / (name + ".wav")).lexically_normal();
  if (file.parent_path() != work || file.filename() != name + ".wav") std::abort();
  return 0;
}
