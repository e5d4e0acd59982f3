// SPDX-License-Identifier: GPL-3.0-or-later
#include "Apart.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "Error.h"
#include "Registry.h"
#include "Reports.h"
#include "WriteAll.h"

namespace batch {
namespace {

// This process's end of the forker's socket; -1 before StartApart or when it failed.
int forkerFd = -1;
std::string startFailure;
std::mutex oneRequest;
// The forker's replies read past the last whole line, and how many earlier
// requests were left before the forker told how their child ended ("X"):
// a request is answered once its child says every file is in place, and a
// failure on this side leaves one too. Whatever comes before those ends is
// theirs. Under oneRequest.
struct Replies {
  std::string pending;
  int endsOwed = 0;
};
Replies replies;

// Set by SIGTERM or SIGINT in a writing child: drop the file on hand, then leave.
std::atomic<bool> childStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
extern "C" void OnChildStop(int) { childStop = true; }

// A request goes down as fields, each "<length>:<bytes>", so any text fits.
void Put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

class FieldReader {
 public:
  explicit FieldReader(int fd) : fd_(fd) {}
  // The next field; none at the end of the stream or in a broken one.
  std::optional<std::string> Next() {
    std::size_t size = 0;
    for (;;) {
      const int c = Byte();
      if (c == ':') break;
      if (c < '0' || c > '9' || size > (std::size_t{1} << 40)) return std::nullopt;
      size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    std::string field;
    while (field.size() < size) {
      if (at_ == buffer_.size() && !Fill()) return std::nullopt;
      const std::size_t n = std::min(size - field.size(), buffer_.size() - at_);
      field.append(buffer_, at_, n);
      at_ += n;
    }
    return field;
  }
  template <typename T>
  bool Next(T& value) {
    const auto field = Next();
    return field && Read(*field, value);
  }

 private:
  int Byte() {
    if (at_ == buffer_.size() && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_++]);
  }
  bool Fill() {
    buffer_.resize(1 << 16);
    at_ = 0;
    for (;;) {
      const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      return n > 0;
    }
  }
  int fd_;
  std::string buffer_;
  std::size_t at_ = 0;
};

struct Request {
  bool lines = false;  // a list of lines; otherwise one text into one file
  render::Speech speech;
  render::FileSettings settings;
  std::string text, path;  // one file
  text::TStringList list;  // lines
  std::string outDir, listFile;
};

std::string Encode(const Request& r) {
  std::string out;
  Put(out, r.lines ? "L" : "F");
  Put(out, r.speech.voiceId);
  Put(out, std::to_string(r.speech.rate));
  Put(out, std::to_string(r.speech.volume));
  Put(out, r.settings.format.name);
  Put(out, r.settings.loudnessLufs ? Exact(*r.settings.loudnessLufs) : "");
  Put(out, std::to_string(r.settings.channels));
  Put(out, r.settings.measure ? "1" : "0");
  Put(out, r.settings.textgrid ? "1" : "0");
  if (!r.lines) {
    Put(out, r.text);
    Put(out, r.path);
    return out;
  }
  Put(out, r.outDir);
  Put(out, r.listFile);
  Put(out, std::to_string(r.list.size()));
  for (const std::string& line : r.list) Put(out, line);
  return out;
}

std::optional<Request> Decode(FieldReader& in) {
  Request r;
  const auto kind = in.Next();
  auto voice = in.Next();
  if (!kind || !voice || !in.Next(r.speech.rate) || !in.Next(r.speech.volume)) return std::nullopt;
  r.lines = *kind == "L";
  r.speech.voiceId = std::move(*voice);
  const auto format = in.Next();
  const auto loudness = in.Next();
  int measure = 0, textgrid = 0;
  if (!format || !loudness || !in.Next(r.settings.channels) || !in.Next(measure) || !in.Next(textgrid))
    return std::nullopt;
  try {
    r.settings.format = speech::FormatNamed(*format);
  } catch (const kelvora::Error&) {
    return std::nullopt;
  }
  if (!loudness->empty()) {
    double lufs = 0;
    if (!Read(*loudness, lufs)) return std::nullopt;
    r.settings.loudnessLufs = lufs;
  }
  r.settings.measure = measure != 0;
  r.settings.textgrid = textgrid != 0;
  if (!r.lines) {
    auto text = in.Next();
    auto path = in.Next();
    if (!text || !path) return std::nullopt;
    r.text = std::move(*text);
    r.path = std::move(*path);
    return r;
  }
  auto outDir = in.Next();
  auto listFile = in.Next();
  std::size_t count = 0;
  if (!outDir || !listFile || !in.Next(count)) return std::nullopt;
  r.outDir = std::move(*outDir);
  r.listFile = std::move(*listFile);
  for (std::size_t i = 0; i < count; ++i) {
    auto line = in.Next();
    if (!line) return std::nullopt;
    r.list.push_back(std::move(*line));
  }
  return r;
}

// A window that is gone stops the child, which then drops the file on hand
// as for any stop, so no temporary file is left behind.
void Tell(int fd, const std::string& report) {
  if (files::WriteAll(fd, report) != 0) childStop = true;
}

// The writing child. Reports, one a line: "C <pid>" first, "K <k> <n>"
// once line k of n is begun (not every line's: the latest, paced), and
// last "D" (done), "S" (stopped) or "E <I|W> <message>".
[[noreturn]] void Write(const Request& r, int fd) {
  struct sigaction sa {};
  sa.sa_handler = OnChildStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  Tell(fd, "C\t" + std::to_string(getpid()) + "\n");
  std::string last = "D\n";
  // The count goes up a few dozen times a second, the latest always last:
  // waking the window for every short line costs more than the line's file.
  std::string count;
  auto told = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  try {
    if (r.lines) {
      LinesOptions options;
      options.outDir = r.outDir;
      options.listFile = r.listFile;
      options.progress = [&](std::size_t k, std::size_t n) {
        count = "K\t" + std::to_string(k) + "\t" + std::to_string(n) + "\n";
        if (std::chrono::steady_clock::now() - told < std::chrono::milliseconds(25)) return;
        Tell(fd, count);
        count.clear();
        told = std::chrono::steady_clock::now();
      };
      RenderLines(r.list, r.speech, r.settings, options, childStop);
    } else {
      render::RenderFile(r.text, r.path, r.speech, r.settings, childStop);
    }
  } catch (const kelvora::Stopped&) {
    last = "S\n";
  } catch (const kelvora::Error& e) {
    last = std::string("E\t") + (e.fault() == kelvora::Fault::Input ? "I" : "W") + "\t" + OneLine(e.what()) + "\n";
  } catch (const std::exception& e) {
    last = "E\tW\t" + OneLine(e.what()) + "\n";
  }
  Tell(fd, count + last);
  _exit(0);
}

// The forker: for each request, the voice's engine made ready here (so a
// voice that loads is loaded once, not per file), then a child that writes.
// It never speaks (choosing a voice leaves nothing behind), so every child
// starts from the same engine state. After the child ends: "X <wait status>".
[[noreturn]] void Forker(int fd) {
  FieldReader in(fd);
  for (;;) {
    const std::optional<Request> r = Decode(in);
    if (!r) _exit(0);  // the window is gone
    try {
      engines::Registry::Get().EngineOf(r->speech.voiceId).Prepare(r->speech.voiceId);
    } catch (...) {
      // The child meets the same failure and tells it.
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) Write(*r, fd);
    int status = 0;
    if (pid < 0) {
      Tell(fd, "E\tW\t" + kelvora::Format(kelvora::Tr("Could not start a worker process: {1}"), std::strerror(errno)) +
                   "\n");
    } else {
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    Tell(fd, "X\t" + std::to_string(status) + "\n");
  }
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw kelvora::WorldError(kelvora::Format(kelvora::Tr("The process that writes files is gone: {1}"),
                                                std::strerror(n < 0 ? errno : EPIPE)));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Run(const Request& r, const std::function<void(std::size_t, std::size_t)>& progress,
         const std::atomic<bool>& stop) {
  if (forkerFd < 0)
    throw kelvora::WorldError(startFailure.empty()
                                  ? kelvora::Tr("The process that writes files was not started")
                                  : startFailure);
  const std::lock_guard lock(oneRequest);
  SendAll(forkerFd, Encode(r));
  bool ended = false;  // this request's "X" was read, or the forker is gone
  struct Owed {
    const bool& ended;
    ~Owed() {
      if (!ended) ++replies.endsOwed;
    }
  } owed{ended};
  pid_t child = 0;
  bool killed = false;
  std::optional<std::string> last;
  for (;;) {
    // A stop reaches the child as a signal, as kelvora-cli's workers get theirs.
    if (stop && child > 0 && !killed && !last) {
      kill(child, SIGTERM);
      killed = true;
    }
    pollfd p{forkerFd, POLLIN, 0};
    if (poll(&p, 1, 20) < 0 && errno != EINTR)
      throw kelvora::WorldError(
          kelvora::Format(kelvora::Tr("Waiting for the worker processes failed: {1}"), std::strerror(errno)));
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char chunk[4096];
    const ssize_t n = read(forkerFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(forkerFd);
      forkerFd = -1;
      replies = {};
      ended = true;
      startFailure = kelvora::Format(kelvora::Tr("The process that writes files is gone: {1}"),
                                     std::strerror(n < 0 ? errno : EPIPE));
      throw kelvora::WorldError(startFailure);
    }
    replies.pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = replies.pending.find('\n')) != std::string::npos;) {
      const std::string msg = replies.pending.substr(0, eol);
      replies.pending.erase(0, eol + 1);
      const std::vector<std::string_view> f = Fields(msg);
      if (replies.endsOwed > 0) {  // an earlier request's
        if (f[0] == "X") --replies.endsOwed;
      } else if (f[0] == "C" && f.size() == 2) {
        Read(f[1], child);
      } else if (f[0] == "K" && f.size() == 3) {
        std::size_t k = 0, total = 0;
        if (progress && Read(f[1], k) && Read(f[2], total)) progress(k, total);
      } else if (f[0] == "X" && f.size() == 2) {
        ended = true;
        int status = 0;
        Read(f[1], status);
        if (last && *last == "S") throw kelvora::Stopped();
        if (last && last->starts_with("E\t") && last->size() > 4)
          throw kelvora::Error((*last)[2] == 'I' ? kelvora::Fault::Input : kelvora::Fault::World, last->substr(4));
        throw kelvora::WorldError(HowItEnded(status));
      } else if (msg == "D") {
        return;  // every file is in place: the child's exit is not waited for
      } else {
        last = std::string(msg);
      }
    }
  }
}

}  // namespace

void StartApart() {
  if (forkerFd >= 0) return;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    startFailure = kelvora::Format(kelvora::Tr("Could not start a worker process: {1}"), std::strerror(errno));
    return;
  }
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Forker(fds[1]);
  }
  close(fds[1]);
  if (pid < 0) {
    startFailure = kelvora::Format(kelvora::Tr("Could not start a worker process: {1}"), std::strerror(errno));
    close(fds[0]);
    return;
  }
  forkerFd = fds[0];
}

void RenderFileApart(const std::string& text, const std::string& path, const render::Speech& speech,
                     const render::FileSettings& settings, const std::atomic<bool>& stop) {
  Request r;
  r.speech = speech;
  r.settings = settings;
  r.text = text;
  r.path = std::filesystem::absolute(path).string();
  Run(r, nullptr, stop);
}

void RenderLinesApart(const text::TStringList& lines, const render::Speech& speech,
                      const render::FileSettings& settings, const LinesOptions& options,
                      const std::atomic<bool>& stop) {
  Request r;
  r.lines = true;
  r.speech = speech;
  r.settings = settings;
  r.list = lines;
  r.outDir = (options.outDir.empty() ? std::filesystem::current_path() : std::filesystem::absolute(options.outDir))
                 .string();
  r.listFile = options.listFile.empty() ? std::string() : std::filesystem::absolute(options.listFile).string();
  Run(r, options.progress, stop);
}

}  // namespace batch
