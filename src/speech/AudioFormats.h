// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eight mono PCM formats a file can be written in: one table for the
// speech layer, the window's quality box and the command line, in the order
// the quality box lists them.

#include <array>
#include <string_view>

#include "SpeechLib_TLB.h"

namespace SpeechLib {

struct AudioFormat {
  SpeechAudioFormatType code;
  int sampleRate;
  int bits;  // 16 (signed) or 8 (unsigned)
  std::string_view caption;  // as the quality box shows it
  std::string_view name;     // short name for the command line
};

inline constexpr std::array<AudioFormat, 8> kAudioFormats{{
    {SAFT16kHz16BitMono, 16000, 16, "16 kHz 16 Bit", "16k16"},
    {SAFT16kHz8BitMono, 16000, 8, "16 kHz 8 Bit", "16k8"},
    {SAFT12kHz16BitMono, 12000, 16, "12 kHz 16 Bit", "12k16"},
    {SAFT12kHz8BitMono, 12000, 8, "12 kHz 8 Bit", "12k8"},
    {SAFT11kHz16BitMono, 11025, 16, "11 kHz 16 Bit", "11k16"},
    {SAFT11kHz8BitMono, 11025, 8, "11 kHz 8 Bit", "11k8"},
    {SAFT8kHz16BitMono, 8000, 16, "8 kHz 16 Bit", "8k16"},
    {SAFT8kHz8BitMono, 8000, 8, "8 kHz 8 Bit", "8k8"},
}};

// The entry of `code`, or null when it is none of the eight.
constexpr const AudioFormat* FindAudioFormat(int code) {
  for (const AudioFormat& f : kAudioFormats)
    if (f.code == code) return &f;
  return nullptr;
}

}  // namespace SpeechLib
