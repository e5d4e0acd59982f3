// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseSink.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <functional>
#include <string>

#include <cassert>

#include "Error.h"

namespace speech {
namespace {

// Every wait wakes at least this often to notice `stop` and the stall deadline, even when the
// server sends nothing.
constexpr pa_usec_t kPollUsec = 20 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kStallUsec = PulseSink::kStallMs * PA_USEC_PER_MSEC;

[[noreturn]] void Fail(const std::string& what, int error) {
  throw kelvora::WorldError(what + ": " + pa_strerror(error));
}

[[noreturn]] void FailStalled(const std::string& what) {
  throw kelvora::WorldError(
      kelvora::Format(kelvora::Tr("{1}: the server has not answered for {2} s"), what, PulseSink::kStallMs / 1000));
}

// Holds the mainloop lock for a scope, so it is released even when a wait or a check throws.
class Locked {
 public:
  explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~Locked() { pa_threaded_mainloop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

// Everything below runs with the mainloop locked, except the start and stop
// of its thread.
struct PulseSink::Connection {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* poll = nullptr;
  const std::atomic<bool>* stop = nullptr;
  bool started = false;
  bool drained = false;

  // Also tears down a partly built connection, freeing only the members that were made. The lock
  // is taken only if the thread runs, and it is released before the thread is stopped. The loop is
  // freed last, after the context and stream that use its API.
  ~Connection() {
    if (loop && started) pa_threaded_mainloop_lock(loop);
    if (poll) pa_threaded_mainloop_get_api(loop)->time_free(poll);
    if (stream) {
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
    }
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop && started) {
      pa_threaded_mainloop_unlock(loop);
      pa_threaded_mainloop_stop(loop);
    }
    if (loop) pa_threaded_mainloop_free(loop);
  }

  // A null `stop` means the connection is never stopped.
  bool Stopped() const { return stop && stop->load(); }

  // Every server callback and the poll timer come here, waking the wait that is blocked in the
  // caller's thread.
  static void Wake(void* self) {
    pa_threaded_mainloop_signal(static_cast<Connection*>(self)->loop, 0);
  }

  // Waits for the next callback, or one poll at most.
  void WaitOnce() {
    // Re-arms the single timer on each pass, so no wait lasts longer than about 20 ms before it
    // checks again.
    pa_context_rttime_restart(context, poll, pa_rtclock_now() + kPollUsec);
    pa_threaded_mainloop_wait(loop);
  }

  // Waits until `done` holds; false once stopped. A server that lets `stalled`
  // pass without `done` is reported with `what`.
  bool WaitFor(const std::function<bool()>& done, pa_usec_t stalled, const std::string& what) {
    // The deadline is fixed once on entry, so callbacks that do not make `done` true do not extend
    // it. Stop is checked before the stall, so a stopped wait returns false instead of throwing.
    const pa_usec_t deadline = pa_rtclock_now() + stalled;
    while (!done()) {
      if (Stopped()) return false;
      if (pa_rtclock_now() >= deadline) FailStalled(what);
      WaitOnce();
    }
    return true;
  }

  // Speech that is broken off ends now, not when the server's buffer runs dry.
  void Flush() {
    // Flushes only a ready stream. The operation is released without being waited for.
    if (pa_stream_get_state(stream) != PA_STREAM_READY) return;
    if (pa_operation* o = pa_stream_flush(stream, nullptr, nullptr)) pa_operation_unref(o);
  }

  // Before the stream exists, only the context's state counts; after that, both must be ready.
  void CheckAlive(const std::string& what) const {
    if (pa_context_get_state(context) != PA_CONTEXT_READY ||
        (stream && pa_stream_get_state(stream) != PA_STREAM_READY))
      Fail(what, pa_context_errno(context));
  }
};

PulseSink::PulseSink(int sampleRate, const std::atomic<bool>* stop)
    : connection_(std::make_unique<Connection>()), shaper_(sampleRate) {
  const std::string noServer = kelvora::Tr("No connection to the PulseAudio sound server");
  Connection& c = *connection_;
  c.stop = stop;
  c.loop = pa_threaded_mainloop_new();
  if (!c.loop) Fail(noServer, PA_ERR_INTERNAL);
  c.context = pa_context_new(pa_threaded_mainloop_get_api(c.loop), "Kelvora");
  if (!c.context) Fail(noServer, PA_ERR_INTERNAL);
  // The state callback wakes the constructor's wait. &c stays valid because connection_ owns the
  // Connection on the heap.
  pa_context_set_state_callback(c.context, [](pa_context*, void* self) { Connection::Wake(self); }, &c);
  if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
    Fail(noServer, pa_context_errno(c.context));
  // started is set only after the thread has started, so the destructor knows whether to lock and
  // stop it.
  if (pa_threaded_mainloop_start(c.loop) < 0) Fail(noServer, PA_ERR_INTERNAL);
  c.started = true;

  // From here on the loop thread is running, so every later server call holds the lock.
  const Locked locked(c.loop);
  const auto onPoll = [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    Connection::Wake(self);
  };
  // The timer is created disarmed (PA_USEC_INVALID); WaitOnce arms it.
  c.poll = pa_context_rttime_new(c.context, PA_USEC_INVALID, onPoll, &c);
  if (!c.poll) Fail(noServer, PA_ERR_INTERNAL);
  const auto settled = [&] {
    const pa_context_state_t s = pa_context_get_state(c.context);
    // Settled means either ready or in a failed or terminated state; the next check tells the two
    // apart.
    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
  };
  // If `stop` turns true while connecting, the constructor returns without a stream. Play then
  // refuses, and Finish returns at once.
  if (!c.WaitFor(settled, kStallUsec, noServer)) return;
  if (pa_context_get_state(c.context) != PA_CONTEXT_READY) Fail(noServer, pa_context_errno(c.context));

  // Mono little-endian 32-bit float at the shaper's rate, so the shaper's floats are written as
  // bytes unchanged.
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate), 1};
  c.stream = pa_stream_new(c.context, "speech", &format, nullptr);
  if (!c.stream) Fail(noServer, pa_context_errno(c.context));
  pa_stream_set_state_callback(c.stream, [](pa_stream*, void* self) { Connection::Wake(self); }, &c);
  // The write callback wakes Play when the server has room again.
  pa_stream_set_write_callback(c.stream, [](pa_stream*, size_t, void* self) { Connection::Wake(self); }, &c);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(c.stream, nullptr, nullptr, flags, nullptr, nullptr) < 0)
    Fail(noServer, pa_context_errno(c.context));
  const auto ready = [&] {
    const pa_stream_state_t s = pa_stream_get_state(c.stream);
    // The wait also ends if the context fails, so CheckAlive reports the failure instead of
    // waiting out the stall.
    return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(c.context));
  };
  if (!c.WaitFor(ready, kStallUsec, noServer)) return;
  c.CheckAlive(noServer);
}

PulseSink::~PulseSink() = default;

void PulseSink::Begin(int rate, double speed) {
  assert(rate == shaper_.OutputRate());
  shaper_.Begin(rate, speed);
  playing_ = true;
}

bool PulseSink::Write(std::span<const float> samples) {
  shaper_.Process(samples, [this](const float* s, std::size_t n) {
    // Once Play returns false, the rest of this batch and of later batches is dropped without
    // touching the server.
    if (playing_) playing_ = Play(s, n);
  });
  return playing_;
}

bool PulseSink::Play(const float* samples, std::size_t count) {
  const std::string refused = kelvora::Tr("The PulseAudio sound server did not take the sound");
  Connection& c = *connection_;
  const Locked locked(c.loop);
  if (!c.stream) return false;  // stopped while connecting
  const auto* bytes = reinterpret_cast<const char*>(samples);
  // Counts bytes, not samples: 480 samples are 1920 bytes, written in as many pieces as the
  // server's writable room allows.
  std::size_t left = count * sizeof(float);
  std::size_t room = 0;
  const auto hasRoom = [&] {
    c.CheckAlive(refused);
    room = pa_stream_writable_size(c.stream);
    // (size_t)-1 is the library's error value and counts as no room, so the loop keeps checking
    // the stream's state.
    return room > 0 && room != static_cast<std::size_t>(-1);
  };
  // A false WaitFor means `stop` was set; the loop then leaves with bytes unwritten and the check
  // below flushes.
  while (left > 0 && c.WaitFor(hasRoom, kStallUsec, refused)) {
    const std::size_t n = std::min(room, left);
    if (pa_stream_write(c.stream, bytes, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
      Fail(refused, pa_context_errno(c.context));
    bytes += n;
    left -= n;
  }
  // Stop is checked even when every byte went out, so a stop that arrives during the last write
  // still cuts playback off.
  if (!c.Stopped()) return true;
  c.Flush();
  return false;
}

void PulseSink::Finish() {
  shaper_.End([this](const float* s, std::size_t n) {
    if (playing_) playing_ = Play(s, n);
  });
  const std::string unfinished = kelvora::Tr("The PulseAudio sound server did not finish playing the sound");
  Connection& c = *connection_;
  const Locked locked(c.loop);
  // There is nothing to drain without a stream or after a stop.
  if (!c.stream || c.Stopped()) return;
  c.CheckAlive(unfinished);
  // Reset here so that a drain finished for an earlier text cannot count for this one.
  c.drained = false;
  pa_operation* drain = pa_stream_drain(
      c.stream,
      [](pa_stream*, int, void* self) {
        static_cast<Connection*>(self)->drained = true;
        Connection::Wake(self);
      },
      &c);
  if (!drain) Fail(unfinished, pa_context_errno(c.context));
  // On every way out, including a stop or a thrown failure, cancels a drain that is still running
  // and then drops the reference to it.
  struct Unref {
    pa_operation* o;
    ~Unref() {
      if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
      pa_operation_unref(o);
    }
  } unref{drain};
  // What is still buffered plays out first; only then does silence mean a stall.
  pa_usec_t buffered = 0;
  // tlength is in bytes. At 48000 Hz, mono float, 192000 bytes is 1 s, so the wait gets 1 s plus
  // the 2 s stall limit.
  if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(c.stream))
    buffered = pa_bytes_to_usec(attr->tlength, pa_stream_get_sample_spec(c.stream));
  const auto done = [&] {
    c.CheckAlive(unfinished);
    return c.drained;
  };
  // If stopped while draining, the rest is dropped instead of played out.
  if (!c.WaitFor(done, buffered + kStallUsec, unfinished)) c.Flush();
}

}  // namespace speech
