#pragma once
// The default audio output: a playback stream on the PulseAudio server
// (PipeWire desktops serve the same protocol).

#include <memory>

#include "AudioSink.h"

namespace SpeechLib {

class PulseSink final : public AudioSink {
 public:
  // Connects at once; with no server, throws ESpeechError with the server
  // library's description instead of waiting.
  explicit PulseSink(int sampleRate);
  ~PulseSink() override;

  // Blocks while the server's buffer is full, so synthesis runs at the pace
  // of playback.
  bool Write(std::span<const float> samples) override;
  // Returns once everything written has been played.
  void Finish() override;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace SpeechLib
