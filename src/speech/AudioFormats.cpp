// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioFormats.h"

#include <string>

#include "Error.h"

namespace speech {
namespace {

// Searches the window formats first, then the studio ones, and returns the first match. The
// pointer points into the static table, so it stays valid for the whole program.
template <typename Wanted>
const AudioFormat* Find(Wanted wanted) {
  for (const AudioFormat& f : kAudioFormats)
    if (wanted(f)) return &f;
  return nullptr;
}

}  // namespace

const AudioFormat* FormatByCode(int code) {
  // Code 0 marks a format with no window number (48k24). Zero and negative codes therefore find
  // nothing instead of matching that format.
  return code > 0 ? Find([code](const AudioFormat& f) { return f.code == code; }) : nullptr;
}

const AudioFormat& FormatAt(int index) {
  // Only the first kWindowFormats entries (8) can be reached by index; the studio formats after
  // them are offered only on the command line.
  if (index < 0 || index >= kWindowFormats)
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("The format index is out of range ({1}): choose a format from the list"), index));
  return kAudioFormats[static_cast<std::size_t>(index)];
}

const AudioFormat& FormatNamed(std::string_view nameOrCode) {
  if (const AudioFormat* f = Find([&](const AudioFormat& f) {
        // A code is compared only when it is positive, so the text "0" never selects 48k24 through
        // its code.
        return nameOrCode == f.name || (f.code > 0 && nameOrCode == std::to_string(f.code));
      }))
    return *f;
  std::string names;
  // Builds the list for the message, such as "16k16 (18), 16k8 (16), …, 48k24"; a code is shown
  // only for a format that has one.
  for (const AudioFormat& f : kAudioFormats)
    names += (names.empty() ? "" : ", ") + std::string(f.name) + (f.code > 0 ? " (" + std::to_string(f.code) + ")" : "");
  throw kelvora::InputError(
      kelvora::Format(kelvora::Tr("There is no format {1}; there are {2}"), kelvora::Quote(nameOrCode), names));
}

}  // namespace speech
