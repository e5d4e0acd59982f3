// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileFormat.h"

#include "Error.h"
#include "Formats.h"

namespace stimulus {

std::vector<FileFormat> FileFormats() {
  std::vector<FileFormat> formats;
  for (const render::FormatType& f : render::FormatTypes) {
    // The captions read "16 kHz 16 Bit"; 11 kHz stands for 11025 Hz.
    const std::string_view c = f.caption;
    const std::string kHz(c.substr(0, c.find(' ')));
    const std::string bits(c.substr(c.find("kHz ") + 4, c.rfind(' ') - c.find("kHz ") - 4));
    const int k = std::stoi(kHz);
    formats.push_back({kHz + "k" + bits, f.code, k == 11 ? 11025 : k * 1000, std::stoi(bits)});
  }
  return formats;
}

FileFormat FindFileFormat(std::string_view nameOrCode) {
  std::string names;
  for (const FileFormat& f : FileFormats()) {
    if (nameOrCode == f.name || nameOrCode == std::to_string(static_cast<int>(f.code))) return f;
    names += (names.empty() ? "" : ", ") + f.name + " (" + std::to_string(static_cast<int>(f.code)) + ")";
  }
  throw kelvora::InputError("--format: нет формата " + kelvora::Quote(nameOrCode) + "; есть " + names);
}

}  // namespace stimulus
