// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseServer.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testsupport {
namespace {

// Forks a child that gets SIGKILL when this process dies. The child uses `home` for HOME and the
// XDG folders, appends stderr to home/server.log and drops stdout. It then runs argv[0], looked up
// on PATH, and exits with status 127 if exec fails.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& home) {
  const pid_t parent = getpid();
  std::fflush(nullptr);  // or the child's freopen writes our buffered output a second time
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took hold, and the child would then never get the
    // signal, so it leaves at once.
    if (getppid() != parent) _exit(1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const std::string log = home + "/server.log";
    if (FILE* f = freopen(log.c_str(), "a", stderr)) (void)f;
    if (FILE* f = freopen("/dev/null", "w", stdout)) (void)f;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Sends `signal`, then polls for the exit every 10 ms for up to 300 tries (about 3 s) before
// SIGKILL and a blocking wait. pid becomes -1, so a second call does nothing.
void Reap(pid_t& pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// An empty PATH entry, as in "a::b" or after a trailing colon, means the current folder. An unset
// PATH counts as one empty entry, so only ./program is tried.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The programs Start() runs.
std::string MissingPrograms() {
  std::string missing;
  for (const char* program : {"pulseaudio", "pacat", "pactl"})
    if (!OnPath(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
  return missing;
}

// How many streams play on the server; -1 when it cannot be asked.
int PlayingStreams() {
  FILE* p = popen("pactl list short sink-inputs 2>/dev/null", "r");
  if (!p) return -1;
  int lines = 0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) ++lines;
  // Counts one line per stream that pactl prints; a nonzero exit from pactl gives -1.
  return pclose(p) == 0 ? lines : -1;
}

// Connects a playback stream; with `play`, plays a moment of silence to its
// end, so the sink has rendered since.
bool Probe(bool play) {
  // 16-bit mono at 16000 Hz, so the 160 silent samples below last 10 ms.
  const pa_sample_spec format{PA_SAMPLE_S16LE, 16000, 1};
  int error = 0;
  pa_simple* s =
      pa_simple_new(nullptr, "probe", PA_STREAM_PLAYBACK, nullptr, "probe", &format, nullptr, nullptr, &error);
  if (!s) return false;
  const short silence[160] = {};
  const bool ok = !play || (pa_simple_write(s, silence, sizeof silence, &error) == 0 && pa_simple_drain(s, &error) == 0);
  pa_simple_free(s);
  return ok;
}

}  // namespace

std::string WhyNoAudio() {
  const char* require = std::getenv("KELVORA_REQUIRE_AUDIO");
  if (require && std::string_view(require) == "1") return {};
  const std::string missing = MissingPrograms();
  if (missing.empty()) return {};
  return "no " + missing + " on PATH to run a private audio server (KELVORA_REQUIRE_AUDIO=1 makes this a failure)";
}

// PULSE_SERVER is set before Start(), so Probe and MonitorRecorder in this process find the
// private socket. Nothing unsets it when the object goes.
PulseServer::PulseServer() { setenv("PULSE_SERVER", ("unix:" + dir_ / "native").c_str(), 1); }

PulseServer::~PulseServer() { Stop(); }

void PulseServer::Start() {
  if (server_ > 0) return;
  if (const std::string missing = MissingPrograms(); !missing.empty())
    throw std::runtime_error("cannot start an audio server: no " + missing + " on PATH");
  // -n loads no default script, so the server has only the modules given here: an anonymous unix
  // socket in dir_ and the null sink named kSink.
  server_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir_ / "native",
                   std::string("--load=module-null-sink sink_name=") + kSink},
                  dir_.path());
  // Tries to connect every 10 ms, up to 1000 times (about 10 s), and stops early if pulseaudio has
  // exited. A server that never answers falls through to the checks below, which throw.
  for (int i = 0; i < 1000 && !Probe(false); ++i) {
    int status = 0;
    if (waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      throw std::runtime_error("pulseaudio exited at start; see " + dir_ / "server.log");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // An idle null sink drains slowly; a silent stream kept playing wakes it up.
  keepAwake_ = Spawn({"pacat", "--playback", "--raw", "--latency-msec=20", "--server=unix:" + dir_ / "native",
                      "/dev/zero"},
                     dir_.path());
  // The null sink takes up a new stream's latency only after the block it is
  // rendering, which may last 2 s: until then a stream may wait that long for
  // room, as if the server were stalled.
  for (int i = 0; i < 1000 && PlayingStreams() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Probe(true) has to write and drain a stream to its end, which shows the sink really renders.
  if (PlayingStreams() < 1 || !Probe(true))
    throw std::runtime_error("the audio server plays nothing; see " + dir_ / "server.log");
}

void PulseServer::Stop() {
  // Thaw comes first, because a stopped server would not act on SIGTERM until continued, and Reap
  // would then wait its full 3 s before killing it.
  Thaw();
  Reap(keepAwake_, SIGTERM);
  Reap(server_, SIGTERM);
}

void PulseServer::Freeze() {
  if (server_ > 0) kill(server_, SIGSTOP);
}

void PulseServer::Thaw() {
  if (server_ > 0) kill(server_, SIGCONT);
}

void PulseServer::Kill() {
  // The server is killed first, as in a crash; the keep-awake pacat follows.
  Reap(server_, SIGKILL);
  Reap(keepAwake_, SIGKILL);
}

// Kept on the heap behind state_ so the thread's raw pointer to it stays valid; `mutex` guards
// `samples` between the thread and SoFar().
struct MonitorRecorder::State {
  pa_simple* stream = nullptr;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::vector<float> samples;
  std::thread thread;
};

MonitorRecorder::MonitorRecorder(int sampleRate) : state_(std::make_unique<State>()) {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate), 1};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // Fragments of 1/50 s: at 22050 Hz that is 22050 / 50 = 441 frames of 4 bytes, or 1764 bytes.
  attr.fragsize = static_cast<uint32_t>(sampleRate / 50 * sizeof(float));
  int error = 0;
  const std::string monitor = std::string(PulseServer::kSink) + ".monitor";
  state_->stream = pa_simple_new(nullptr, "kelvora-test", PA_STREAM_RECORD, monitor.c_str(), "monitor",
                                 &format, nullptr, &attr, &error);
  if (!state_->stream) throw std::runtime_error(std::string("cannot record: ") + pa_strerror(error));
  state_->thread = std::thread([s = state_.get()] {
    // Reads 441 floats at a time whatever the rate. The loop ends when `stop` is seen between
    // reads, or on a read error such as the server going away.
    float buf[441];
    int error = 0;
    while (!s->stop && pa_simple_read(s->stream, buf, sizeof buf, &error) == 0) {
      const std::lock_guard lock(s->mutex);
      s->samples.insert(s->samples.end(), buf, buf + 441);
    }
  });
}

// The join waits for the read in progress, so Stop returns after one more block arrives or the
// stream fails. After the join no thread writes `samples`, so no lock is taken.
std::vector<float> MonitorRecorder::Stop() {
  if (state_->thread.joinable()) {
    state_->stop = true;
    state_->thread.join();
  }
  return state_->samples;
}

std::vector<float> MonitorRecorder::SoFar() const {
  const std::lock_guard lock(state_->mutex);
  return state_->samples;
}

MonitorRecorder::~MonitorRecorder() {
  Stop();
  // The stream is freed only after Stop has joined the thread, which may still have been inside
  // pa_simple_read.
  if (state_->stream) pa_simple_free(state_->stream);
}

}  // namespace testsupport
