// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileFormat.h"

#include <string>

#include "Error.h"

namespace stimulus {

const SpeechLib::AudioFormat& FindFileFormat(std::string_view nameOrCode) {
  std::string names;
  for (const SpeechLib::AudioFormat& f : SpeechLib::kAudioFormats) {
    const std::string code = std::to_string(static_cast<int>(f.code));
    if (nameOrCode == f.name || nameOrCode == code) return f;
    // Each format that does not match adds "name (code)", comma-separated, so when none matches
    // the error lists every format in table order; a code matches only as its exact decimal
    // digits.
    names += (names.empty() ? "" : ", ") + std::string(f.name) + " (" + code + ")";
  }
  throw kelvora::InputError("--format: нет формата " + kelvora::Quote(nameOrCode) + "; есть " + names);
}

}  // namespace stimulus
