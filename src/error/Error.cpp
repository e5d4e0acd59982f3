// SPDX-License-Identifier: GPL-3.0-or-later
#include "Error.h"

namespace kelvora {

std::string Quote(std::string_view value, std::size_t maxChars) {
  std::size_t chars = 0, end = 0;
  while (end < value.size() && chars < maxChars) {
    ++end;
    while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  std::string cut(value.substr(0, end));
  if (end < value.size()) cut += "…";
  // TRANSLATORS: a value quoted inside a message, as a file name or a line.
  return Format(Tr("“{1}”"), cut);
}

}  // namespace kelvora
