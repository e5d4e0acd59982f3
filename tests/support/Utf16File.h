// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text as a Windows program saves it in "Unicode": a byte-order mark, then
// UTF-16 in the chosen byte order. Shared by the tests and the fuzzer.

#include <string>
#include <string_view>

namespace testsupport {

inline std::string Utf16FileBytes(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

}  // namespace testsupport
