// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes become lines or a refusal as not text, without a crash or a
// leak. Every line is valid UTF-8 holding no line break, no zero byte and no
// U+FFFD that the bytes did not spell, and survives the trip through UTF-16
// unchanged; lines saved again as UTF-16 (either byte order) read back the
// same. Valid UTF-8 without a zero byte is never refused; what is refused is
// refused as the input's fault, naming a line.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Error.h"
#include "Text.h"
#include "TextFile.h"
#include "Utf16File.h"

namespace {

std::string AsUtf16(const text::TStringList& lines, bool bigEndian) {
  std::u16string units;
  for (const std::string& line : lines) units += text::Utf8ToUtf16(line) + u"\r\n";
  return testsupport::Utf16FileBytes(units, bigEndian);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  text::TStringList lines;
  try {
    lines = text::SplitLines(bytes);
  } catch (const kelvora::Error& e) {
    if (e.fault() != kelvora::Fault::Input) std::abort();
    const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    if (!utf16 && bytes.find('\0') == std::string_view::npos && text::IsValidUtf8(bytes)) std::abort();
    if (std::string_view(e.what()).find("byte") == std::string_view::npos) std::abort();
    return 0;
  }
  const bool spelled = bytes.find("\xEF\xBF\xBD") != std::string_view::npos ||
                       bytes.find("\xFD\xFF") != std::string_view::npos || bytes.find("\xFF\xFD") != std::string_view::npos;
  for (const std::string& line : lines) {
    if (!text::IsValidUtf8(line)) std::abort();
    if (!spelled && line.find("\xEF\xBF\xBD") != std::string::npos) std::abort();
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    if (text::Utf16ToUtf8(text::Utf8ToUtf16(line)) != line) std::abort();
  }
  for (const bool bigEndian : {false, true})
    if (text::SplitLines(AsUtf16(lines, bigEndian)) != lines) std::abort();
  return 0;
}
