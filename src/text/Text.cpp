// SPDX-License-Identifier: GPL-3.0-or-later
#include "Text.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include "Error.h"

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; returns 0 length for an invalid sequence.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t min = 0;
  // The lead byte gives the length and its payload bits: 110xxxxx for 2 bytes, 1110xxxx for 3,
  // 11110xxx for 4; a stray continuation byte or 0xF8 and above is refused.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid, so the decoder never reads past it.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms are refused, such as C0 80 for zero, which falls below min 0x80; so are values
  // past U+10FFFF and UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// Writes one to four bytes, chosen by range: U+00E9, being below 0x800, becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An invalid byte advances pos by one and yields U+FFFD, so each bad byte gets its own replacement
// and the caller's loop always moves forward.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos) {
  char32_t cp = 0;
  const std::size_t len = DecodeUtf8(utf8, pos, cp);
  pos += len ? len : 1;
  return len ? cp : kReplacement;
}

std::string ValidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t pos = 0; pos < bytes.size();) AppendUtf8(out, NextCodePoint(bytes, pos));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t len = DecodeUtf8(utf8, i, cp);
    // This is the same replacement as in NextCodePoint: one U+FFFD for each bad byte.
    if (len == 0) {
      cp = kReplacement;
      len = 1;
    }
    i += len;
    // Above U+FFFF a surrogate pair is made: U+1F600 less 0x10000 is 0xF600, whose top ten bits
    // give D83D and whose low ten give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high surrogate followed by a low one joins into one code point; a surrogate without its
    // partner becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Returns the byte length of the space character at the start of s, or 0; line breaks do not count
// as spaces.
std::size_t SpaceAt(std::string_view s) {
  if (s.starts_with(' ') || s.starts_with('\t') || s.starts_with('\v') || s.starts_with('\f')) return 1;
  if (s.starts_with("\u00A0")) return 2;
  for (const std::string_view space : {"\u1680", "\u202F", "\u205F", "\u3000"})
    if (s.starts_with(space)) return 3;
  // U+2000 to U+200A: E2 80 80 to E2 80 8A.
  if (s.size() >= 3 && s.starts_with("\xE2\x80") && static_cast<unsigned char>(s[2]) >= 0x80 &&
      static_cast<unsigned char>(s[2]) <= 0x8A)
    return 3;
  return 0;
}

std::string_view TrimSpaces(std::string_view s) {
  for (std::size_t n; (n = SpaceAt(s)) != 0;) s.remove_prefix(n);
  // A space character is at most 3 bytes; look back that far for one that ends here.
  for (bool trimmed = true; trimmed && !s.empty();) {
    trimmed = false;
    // A suffix counts only when SpaceAt reads exactly its n bytes as one space, so the tail bytes
    // of a longer character are not cut off.
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
      if (SpaceAt(s.substr(s.size() - n)) == n) {
        s.remove_suffix(n);
        trimmed = true;
        break;
      }
  }
  return s;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  const auto close = [](iconv_t cd) { iconv_close(cd); };
  iconv_t raw = iconv_open("UTF-8", "CP1251");
  if (raw == reinterpret_cast<iconv_t>(-1))
    throw kelvora::WorldError(kelvora::Tr("There is no conversion from the Windows-1251 encoding (iconv)"));
  std::unique_ptr<void, decltype(close)> cd(raw, close);

  std::string in(bytes);
  // Each Windows-1251 byte becomes at most three UTF-8 bytes, and so does the replacement, so this
  // buffer is large enough.
  std::string out(in.size() * 3 + 4, '\0');
  char* src = in.data();
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(raw, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    // Only an invalid or incomplete byte is replaced; any other error ends the conversion.
    if (errno != EILSEQ && errno != EINVAL) break;
    // 0x98 has no character in Windows-1251; keep going rather than lose the line.
    static const char kRepl[] = "\xEF\xBF\xBD";
    // Writes the three bytes of U+FFFD and skips the byte that iconv refused.
    for (const char c : std::string_view(kRepl)) *dst++ = c, --dstLeft;
    ++src, --srcLeft;
  }
  out.resize(out.size() - dstLeft);
  return out;
}

std::int64_t ParseInteger(std::string_view s, std::int64_t lo, std::int64_t hi) {
  std::string_view digits = s;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  // The input is an optional sign, then only ASCII digits: spaces, an empty string or a lone sign
  // are refused.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    throw kelvora::InputError(kelvora::Format(kelvora::Tr("{1} is not an integer"), kelvora::Quote(s)));
  const auto outside = [&] {
    return kelvora::InputError(
        kelvora::Format(kelvora::Tr("The number {1} is out of range (from {2} to {3})"), kelvora::Quote(s), lo, hi));
  };
  // Accumulated towards the sign, so the most negative value fits too.
  std::int64_t value = 0;
  const std::int64_t bound = negative ? lo : hi;
  for (const char c : digits) {
    const int d = c - '0';
    // The check comes before the multiply, so value never overflows: with hi 100, value 10 and
    // digit 1, (100-1)/10 is 9 and 10 > 9 throws before 101 is formed. Division truncates toward
    // zero, so with lo -100, value -10 and digit 0 still pass and give -100.
    if (negative ? value < (bound + d) / 10 : value > (bound - d) / 10) throw outside();
    value = value * 10 + (negative ? -d : d);
  }
  // Catches the other side of the range, such as "3" with lo 5, or "-0" with lo 1.
  if (value < lo || value > hi) throw outside();
  return value;
}

}  // namespace text
