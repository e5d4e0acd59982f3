// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8.h"

namespace timing::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t Next(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  char32_t c = 0, least = 0;
  if (lead < 0x80) {
    // An ASCII byte stands for itself.
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07u, least = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // A truncated sequence, a missing continuation byte or an out-of-range value consumes only the
  // lead byte, so the bytes after it are read again as leads.
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0u) != 0x80u) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (byte(pos + i) & 0x3Fu);
  }
  // E.g. E0 80 80 decodes to 0, below the 0x800 a three-byte form needs; ED A0 80 gives 0xD800, a
  // surrogate.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return c;
}

// Encodes by range in one to four bytes; e.g. U+FFFD becomes EF BF BD.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t from = pos;
    const char32_t c = Next(text, pos);
    // Only a one-byte step from a byte at or above 0x80 is an error; a real U+FFFD spans three
    // bytes and is copied as it stands. E.g. E2 82 at the end gives two U+FFFD.
    if (c == kReplacement && pos - from == 1 && static_cast<unsigned char>(text[from]) >= 0x80)
      Append(out, c);
    else
      out.append(text, from, pos - from);
  }
  return out;
}

}  // namespace timing::utf8
