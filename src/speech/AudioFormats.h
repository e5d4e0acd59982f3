// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PCM formats a file can be written in: one list for the speech layer,
// the window's quality box and the command line, the quality box's first.

#include <array>
#include <cstddef>
#include <string_view>

namespace speech {

struct AudioFormat {
  int code;                  // the window's number for it; 0 for none
  int sampleRate;
  int bits;                  // 8 (unsigned), 16 or 24 (signed)
  std::string_view caption;  // as the quality box shows it
  std::string_view name;     // short name for the command line
};

// The quality box's entries, in its order.
inline constexpr std::array<AudioFormat, 8> kWindowFormatTable{{
    {18, 16000, 16, "16 kHz 16 Bit", "16k16"},
    {16, 16000, 8, "16 kHz 8 Bit", "16k8"},
    {14, 12000, 16, "12 kHz 16 Bit", "12k16"},
    {12, 12000, 8, "12 kHz 8 Bit", "12k8"},
    {10, 11025, 16, "11 kHz 16 Bit", "11k16"},
    {8, 11025, 8, "11 kHz 8 Bit", "11k8"},
    {6, 8000, 16, "8 kHz 16 Bit", "8k16"},
    {4, 8000, 8, "8 kHz 8 Bit", "8k8"},
}};
// The studio rates only the command line offers.
inline constexpr std::array<AudioFormat, 4> kStudioFormatTable{{
    {22, 22050, 16, "22 kHz 16 Bit", "22k16"},
    {30, 44100, 16, "44 kHz 16 Bit", "44k16"},
    {38, 48000, 16, "48 kHz 16 Bit", "48k16"},
    {0, 48000, 24, "48 kHz 24 Bit", "48k24"},
}};
inline constexpr int kWindowFormats = static_cast<int>(kWindowFormatTable.size());
// Every format, the quality box's first.
inline constexpr auto kAudioFormats = [] {
  std::array<AudioFormat, kWindowFormatTable.size() + kStudioFormatTable.size()> all{};
  std::size_t i = 0;
  for (const AudioFormat& f : kWindowFormatTable) all[i++] = f;
  for (const AudioFormat& f : kStudioFormatTable) all[i++] = f;
  return all;
}();

// The entry with this code, or null.
const AudioFormat* FormatByCode(int code);
// Entry `index` of the quality box. Throws an input error naming the index
// for one outside it (as -1 with no entry selected).
const AudioFormat& FormatAt(int index);
// By short name ("16k16") or by code ("18"). Throws an input error naming
// the value and listing the names otherwise.
const AudioFormat& FormatNamed(std::string_view nameOrCode);

}  // namespace speech
