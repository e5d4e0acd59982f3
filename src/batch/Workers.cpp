// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workers.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>

#include "Error.h"
#include "Manifest.h"
#include "AtomicFile.h"
#include "Registry.h"
#include "Reports.h"
#include "WriteAll.h"

namespace batch {
namespace {

// Set by SIGTERM or SIGINT in a worker: drop the file on hand, then leave.
std::atomic<bool> workerStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
extern "C" void OnWorkerStop(int) { workerStop = true; }

void Send(int fd, const std::string& s) {
  if (files::WriteAll(fd, s) != 0) _exit(3);  // the parent is gone; nobody is left to tell
}

// Reports go up the pipe one a line, fields tab apart:
// "R <item> <seconds> <peak> <lufs> <gain> <limited> <stress> <ipa>";
// the last word of a worker is "D" when it is done, "E <fault> <message>"
// when it failed. A worker that says neither was killed.
[[noreturn]] void Work(const BatchPlan& plan, const BatchOptions& options, unsigned worker, int fd) {
  int status = 0;
  {
    struct sigaction sa {};
    sa.sa_handler = OnWorkerStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Reports go up together a few times a second: waking the parent for
    // every short word costs more than the word's file.
    std::string reports;
    auto sent = std::chrono::steady_clock::now();
    const auto send = [&] {
      Send(fd, reports);
      reports.clear();
      sent = std::chrono::steady_clock::now();
    };
    std::optional<render::FileQueue> renderer;
    std::optional<std::size_t> current;  // the item being spoken
    const auto collect = [&] {
      if (!renderer) return;
      for (const auto& [i, r] : renderer->TakeDone())
        reports += "R\t" + std::to_string(i) + "\t" + Exact(r.level.seconds) + "\t" + Exact(r.level.peakDbfs) + "\t" +
                   Exact(r.level.lufs) + "\t" + Exact(r.gain.db) + "\t" + (r.gain.peakLimited ? "1" : "0") + "\t" +
                   std::to_string(render::StressOf(r.timing)) + "\t" + OneLine(render::IpaOf(r.timing)) + "\n";
    };
    // The files written before it are reported first.
    const auto fail = [&](kelvora::Fault fault, const std::string& what) {
      try {
        if (renderer) renderer->Wait();  // every file that does get written is reported
      } catch (...) {
      }
      collect();
      std::optional<std::size_t> failed = renderer ? renderer->FailedItem() : std::nullopt;
      if (!failed) failed = current;
      std::string told = what;
      if (failed) {
        const BatchItem& item = plan.items[*failed];
        told = kelvora::Format(kelvora::Tr("Line {1}, file {2}: {3}"), item.lineNumber,
                               kelvora::Quote(FilePath(plan, item)), what);
      }
      reports += std::string("E ") + (fault == kelvora::Fault::Input ? "I " : "W ") + OneLine(told) + "\n";
      send();
      status = 1;
    };
    try {
      renderer.emplace(options.speech, options.settings, workerStop);
      for (std::size_t i = worker; i < plan.items.size() && !workerStop; i += options.jobs) {
        current = i;
        try {
          renderer->Add(i, plan.items[i].text, FilePath(plan, plan.items[i]));
        } catch (const kelvora::Stopped&) {
          break;  // the files before the stopped one are finished below
        }
        collect();
        if (std::chrono::steady_clock::now() - sent >= std::chrono::milliseconds(50)) send();
      }
      current.reset();
      renderer->Wait();
      collect();
      reports += "D\n";
      send();
    } catch (const kelvora::Error& e) {
      fail(e.fault(), e.what());
    } catch (const std::exception& e) {
      fail(kelvora::Fault::World, e.what());
    }
  }
  close(fd);
  // The parent's exit handlers (the engine's among them) are not this process's to run.
  _exit(status);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;
  bool said = false;         // its last word came: done or failed
  std::size_t reported = 0;  // files it told of
};

// Files a killed worker wrote but had not told of yet: its items come in
// order, so they are the ones after those told of, up to the first missing.
std::size_t UntoldFiles(const BatchPlan& plan, std::size_t worker, unsigned jobs, std::size_t reported,
                        std::filesystem::file_time_type started) {
  std::size_t untold = 0;
  for (std::size_t i = worker + reported * jobs; i < plan.items.size(); i += jobs, ++untold) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(FilePath(plan, plan.items[i]), ec);
    if (ec || written < started) break;
  }
  return untold;
}

}  // namespace

void RunBatch(const BatchPlan& plan, const BatchOptions& options,
              const std::function<void(std::size_t, std::size_t)>& progress, const std::atomic<bool>& stop) {
  const std::size_t total = plan.items.size();
  // Up and loaded before the workers part: a child forked mid-start would
  // wait for a thread it does not have, and each would load the voice anew
  // rather than share the parent's pages.
  engines::Registry::Get().EngineOf(options.speech.voiceId).Prepare(options.speech.voiceId);
  std::optional<Manifest> manifest;
  if (!options.manifestPath.empty()) manifest.emplace(options.manifestPath);
  if (progress) progress(0, total);
  if (total == 0) {
    if (manifest) manifest->Commit();
    return;
  }
  BatchOptions opts = options;
  opts.jobs = static_cast<unsigned>(std::clamp<std::size_t>(options.jobs, 1, total));

  std::vector<Worker> workers;
  const auto stopAll = [&] {
    for (const Worker& w : workers)
      if (w.pid > 0) kill(w.pid, SIGTERM);
  };
  const auto reapAll = [&] {
    for (Worker& w : workers) {
      if (w.fd >= 0) close(w.fd);
      w.fd = -1;
      if (w.pid > 0) {
        while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        w.pid = -1;
      }
    }
  };
  std::fflush(nullptr);  // nothing buffered may be written twice
  // File times come from a coarse clock: a second's margin keeps the first files in.
  const auto started = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
  for (unsigned w = 0; w < opts.jobs; ++w) {
    int fds[2];
    if (pipe(fds) != 0) {
      stopAll();
      reapAll();
      throw kelvora::WorldError(
          kelvora::Format(kelvora::Tr("Could not start a worker process: {1}"), std::strerror(errno)));
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (const Worker& other : workers) close(other.fd);
      Work(plan, opts, w, fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      stopAll();
      reapAll();
      throw kelvora::WorldError(
          kelvora::Format(kelvora::Tr("Could not start a worker process: {1}"), std::strerror(errno)));
    }
    workers.push_back({pid, fds[0], {}, false, 0});
  }

  // Rows reach the table in list order; a worker that runs ahead waits here.
  struct Reported {
    render::FileReport report;
    std::string ipa;
    int stress = 0;
  };
  std::map<std::size_t, Reported> early;
  std::size_t nextRow = 0, done = 0;
  std::optional<kelvora::Error> failure;
  std::string crashed;
  bool stopped = false;
  try {
    std::size_t open = workers.size();
    while (open > 0) {
      if (stop && !stopped) {
        stopped = true;
        stopAll();
      }
      std::vector<pollfd> fds;
      for (const Worker& w : workers)
        if (w.fd >= 0) fds.push_back({w.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR)
        throw kelvora::WorldError(
            kelvora::Format(kelvora::Tr("Waiting for the worker processes failed: {1}"), std::strerror(errno)));
      for (Worker& w : workers) {
        if (w.fd < 0) continue;
        const auto it = std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == w.fd; });
        if (it == fds.end() || !(it->revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t n = read(w.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          close(w.fd);
          w.fd = -1;
          --open;
          if (!w.said && !stopped) {
            // Killed mid-file: its file is lost, and so is the batch; the others stop now.
            int status = 0;
            while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            files::RemoveLeftovers(plan.outDir, w.pid);
            done += UntoldFiles(plan, static_cast<std::size_t>(&w - workers.data()), opts.jobs, w.reported, started);
            w.pid = -1;
            if (crashed.empty()) crashed = HowItEnded(status);
            stopAll();
          }
          continue;
        }
        w.buffer.append(buf, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = w.buffer.find('\n')) != std::string::npos) {
          const std::string msg = w.buffer.substr(0, eol);
          w.buffer.erase(0, eol + 1);
          if (msg == "D") {
            w.said = true;
            continue;
          }
          if (msg.starts_with("E ") && msg.size() >= 4) {
            w.said = true;
            if (!failure)
              failure = kelvora::Error(msg[2] == 'I' ? kelvora::Fault::Input : kelvora::Fault::World, msg.substr(4));
            stopAll();
            continue;
          }
          const std::vector<std::string_view> f = Fields(msg);
          Reported r;
          std::size_t index = 0;
          int limited = 0;
          if (f.size() != 9 || f[0] != "R" || !Read(f[1], index) || !Read(f[2], r.report.level.seconds) ||
              !Read(f[3], r.report.level.peakDbfs) || !Read(f[4], r.report.level.lufs) ||
              !Read(f[5], r.report.gain.db) || !Read(f[6], limited) || !Read(f[7], r.stress) || index >= total)
            continue;
          r.report.gain.peakLimited = limited != 0;
          r.ipa = f[8];
          ++done;
          ++w.reported;
          if (manifest) {
            early.emplace(index, std::move(r));
            for (auto e = early.begin(); e != early.end() && e->first == nextRow; e = early.erase(e), ++nextRow) {
              const BatchItem& item = plan.items[nextRow];
              manifest->Row(item.lineNumber, FilePath(plan, item), item.text, e->second.report, e->second.ipa,
                            e->second.stress, options.settings.textgrid);
            }
          }
          if (progress) progress(done, total);
        }
      }
    }
  } catch (...) {
    stopAll();
    reapAll();
    throw;
  }
  // Every pipe is closed, so every worker is leaving; collect how each ended.
  for (Worker& w : workers) {
    if (w.pid <= 0) continue;
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!w.said && !stopped && crashed.empty()) crashed = HowItEnded(status);
    w.pid = -1;
  }
  if (failure)
    throw kelvora::Error(failure->fault(),
                         kelvora::Format(kelvora::Tr("{1}; written {2} of {3}"), failure->what(), done, total));
  if (stopped || stop) throw kelvora::Stopped();
  if (!crashed.empty())
    throw kelvora::WorldError(
        kelvora::Format(kelvora::Tr("The batch did not finish: {1}; written {2} of {3}"), crashed, done, total));
  if (done != total)
    throw kelvora::WorldError(
        kelvora::Format(kelvora::Tr("The batch did not finish: written {1} of {2}"), done, total));
  if (manifest) manifest->Commit();
}

}  // namespace batch
