// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eight file formats as the command line names them.

#include <string>
#include <string_view>
#include <vector>

#include "SpeechLib_TLB.h"

namespace stimulus {

struct FileFormat {
  std::string name;  // "16k16": rate in kHz, then bits
  SpeechLib::SpeechAudioFormatType code;
  int sampleRate;
  int bits;
};

// Every format, in the order of the window's quality box.
std::vector<FileFormat> FileFormats();

// By short name or by the window's code ("18"). Throws an input error that
// lists the names otherwise.
FileFormat FindFileFormat(std::string_view nameOrCode);

}  // namespace stimulus
