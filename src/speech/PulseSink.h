// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The default audio output: a playback stream on the PulseAudio server
// (PipeWire desktops serve the same protocol), driven by a mainloop thread of
// its own so that a wait for the server can always be broken off.

#include <atomic>
#include <memory>

#include "AudioSink.h"
#include "Shaper.h"

namespace speech {

class PulseSink final : public AudioSink {
 public:
  // A server that answers nothing for this long is given up on.
  static constexpr int kStallMs = 2000;

  // Connects at once; with no server, throws a world error with the server
  // library's description instead of waiting. `stop` may turn true on any
  // thread: every wait notices it within a poll of 20 ms, and Write then
  // returns false.
  explicit PulseSink(int sampleRate, const std::atomic<bool>* stop = nullptr);
  ~PulseSink() override;

  // The text's rate must be the one the sink was made for.
  void Begin(int rate, double speed) override;
  // Blocks while the server's buffer is full, so synthesis runs at the pace
  // of playback. When stopped, drops what the server still holds unplayed and
  // returns false.
  bool Write(std::span<const float> samples) override;
  // Returns once everything written has been played, or at once when stopped.
  void Finish() override;

 private:
  bool Play(const float* samples, std::size_t count);
  struct Connection;
  std::unique_ptr<Connection> connection_;
  Shaper shaper_;
  bool playing_ = true;  // false once stopped
};

}  // namespace speech
