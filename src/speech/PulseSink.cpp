#include "PulseSink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <string>

#include "SpeechError.h"

namespace SpeechLib {
namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
  throw ESpeechError(what + ": " + pa_strerror(error));
}

}  // namespace

struct PulseSink::Connection {
  pa_simple* stream = nullptr;
  ~Connection() {
    if (stream) pa_simple_free(stream);
  }
};

PulseSink::PulseSink(int sampleRate) : connection_(std::make_unique<Connection>()) {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate), 1};
  int error = 0;
  connection_->stream = pa_simple_new(nullptr, "Kelvora", PA_STREAM_PLAYBACK, nullptr, "speech",
                                      &format, nullptr, nullptr, &error);
  if (!connection_->stream) Fail("Нет связи со звуковым сервером PulseAudio", error);
}

PulseSink::~PulseSink() = default;

bool PulseSink::Write(std::span<const float> samples) {
  int error = 0;
  if (!samples.empty() &&
      pa_simple_write(connection_->stream, samples.data(), samples.size_bytes(), &error) < 0)
    Fail("Звуковой сервер PulseAudio не принял звук", error);
  return true;
}

void PulseSink::Finish() {
  int error = 0;
  if (pa_simple_drain(connection_->stream, &error) < 0)
    Fail("Звуковой сервер PulseAudio не доиграл звук", error);
}

}  // namespace SpeechLib
