// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private PulseAudio server with one null sink, for tests that need real
// audio output. The server dies with the test process however it ends.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"

namespace testsupport {

// Why tests that need an audio server cannot run here, or empty when they
// can. Always empty under KELVORA_REQUIRE_AUDIO=1: there a missing server
// fails the test instead of skipping it, so CI never skips silently.
std::string WhyNoAudio();

class PulseServer {
 public:
  static constexpr const char* kSink = "kelvora_test";

  // Points this process's clients (PULSE_SERVER) at a socket in a private
  // folder; the server itself starts with Start().
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  void Start();  // returns once clients can connect
  void Stop();
  // Kill without warning, as a crash of the server would.
  void Kill();
  // Freeze the server (SIGSTOP): it keeps its socket but answers nothing.
  void Freeze();
  void Thaw();

 private:
  TempDir dir_;
  pid_t server_ = -1;
  pid_t keepAwake_ = -1;
};

// Records the null sink's monitor on a thread while it lives.
class MonitorRecorder {
 public:
  explicit MonitorRecorder(int sampleRate = 22050);
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;
  // Stops recording and returns what was heard.
  std::vector<float> Stop();
  // What was heard so far, while recording goes on.
  std::vector<float> SoFar() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
