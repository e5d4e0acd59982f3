// A line accepted as a batch file name never names a file outside the
// working directory: line + ".wav" stays one entry directly inside it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BatchName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  // Lines never hold a zero byte: the text ends there.
  if (line.find('\0') != std::string::npos || !render::IsSafeBatchName(line)) return 0;
  const std::filesystem::path work("/work/dir");
  const std::filesystem::path file = (work / (line + ".wav")).lexically_normal();
  if (file.parent_path() != work || file.filename() != line + ".wav") std::abort();
  return 0;
}
