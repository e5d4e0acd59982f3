// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sample formats offered for rendered files, in the order of the
// quality box.

#include "AudioFormats.h"

namespace render {

// By position in the quality box, never by caption.
inline constexpr const auto& FormatTypes = SpeechLib::kAudioFormats;

// Sets the format of the files `out` opens from here on to entry `index`.
// An index outside 0..7 (no entry selected) throws an input error and the
// format stays as it was.
void ApplyFormat(SpeechLib::TSpFileStream& out, int index);

}  // namespace render
