// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eight file formats as the command line names them.

#include <string_view>

#include "AudioFormats.h"

namespace stimulus {

// By short name ("16k16") or by the window's code ("18"). Throws an input
// error that lists them otherwise.
const SpeechLib::AudioFormat& FindFileFormat(std::string_view nameOrCode);

}  // namespace stimulus
