// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

namespace SpeechLib {

// A failure of the speech layer, carrying the description of what failed
// (the audio server's, the file library's or the engine's own words). A value
// the layer refuses is the input's fault; everything else is the world's.
class ESpeechError : public kelvora::Error {
 public:
  explicit ESpeechError(const std::string& message, kelvora::Fault fault = kelvora::Fault::World)
      : kelvora::Error(fault, message) {}
};

}  // namespace SpeechLib
