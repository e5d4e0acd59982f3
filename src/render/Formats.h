#pragma once
// The sample formats offered for rendered files, in the order of the
// quality box.

#include <array>
#include <string_view>

#include "SpeechLib_TLB.h"

namespace render {

struct FormatType {
  std::string_view caption;
  SpeechLib::SpeechAudioFormatType code;
};

inline constexpr std::array<FormatType, 8> FormatTypes{{
    {"16 kHz 16 Bit", SpeechLib::SAFT16kHz16BitMono},
    {"16 kHz 8 Bit", SpeechLib::SAFT16kHz8BitMono},
    {"12 kHz 16 Bit", SpeechLib::SAFT12kHz16BitMono},
    {"12 kHz 8 Bit", SpeechLib::SAFT12kHz8BitMono},
    {"11 kHz 16 Bit", SpeechLib::SAFT11kHz16BitMono},
    {"11 kHz 8 Bit", SpeechLib::SAFT11kHz8BitMono},
    {"8 kHz 16 Bit", SpeechLib::SAFT8kHz16BitMono},
    {"8 kHz 8 Bit", SpeechLib::SAFT8kHz8BitMono},
}};

// Sets the format of the files `out` opens from here on to entry `index`.
// An index outside 0..7 (no entry selected) throws an input error and the
// format stays as it was.
void ApplyFormat(SpeechLib::TSpFileStream& out, int index);

}  // namespace render
