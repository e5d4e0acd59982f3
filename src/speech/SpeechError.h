#pragma once

#include <stdexcept>

namespace SpeechLib {

// A failure of the speech layer, carrying the description of what failed
// (the audio server's, the file library's or the engine's own words).
class ESpeechError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace SpeechLib
