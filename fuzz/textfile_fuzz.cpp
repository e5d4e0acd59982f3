// Any bytes become lines without a crash or a leak; every line is valid
// UTF-8 holding no line break and no zero byte, and survives the trip
// through UTF-16 unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Text.h"
#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : text::SplitLines(bytes)) {
    if (!text::IsValidUtf8(line)) std::abort();
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    if (text::Utf16ToUtf8(text::Utf8ToUtf16(line)) != line) std::abort();
  }
  return 0;
}
