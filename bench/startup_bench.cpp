// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: from launch until the window is mapped on an X server (Xvfb),
// the program against a bare Qt window with the same widgets, alternated.
// Usage: startup_bench PROGRAM BARE_WINDOW [PAIRS]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"

// Spawn copies this process's own environment into each child from here.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts args[0] by path (no PATH search), with extraEnv placed ahead of the inherited environment
// and stdout and stderr sent to /dev/null; returns -1 when posix_spawn fails.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    // Dropped so the child sees DISPLAY and QT_QPA_PLATFORM only as given in extraEnv, or not at
    // all, as for Xvfb, which gets none.
    if (kv.starts_with("DISPLAY=") || kv.starts_with("QT_QPA_PLATFORM=")) continue;
    env.push_back(kv);
  }
  // These pointers point into args and env, which must outlive the posix_spawn call.
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The resident size in KiB from /proc, or 0 if the process or its VmRSS line is gone; for "VmRSS:
// 51234 kB", strtol skips the blanks and stops at " kB", giving 51234.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Runs a private Xvfb and keeps one connection to it that hears of every top-level window being
// mapped; the destructor disconnects, then stops the server and reaps it.
class Display {
 public:
  explicit Display(int number) : name_(":" + std::to_string(number)) {
    server_ = Spawn({"/usr/bin/Xvfb", name_, "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, {});
    // Retries every 20 ms, up to 500 times (about 10 s), until the new server accepts a
    // connection; a refused connection still has to be freed.
    for (int i = 0; i < 500 && !conn_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
      if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
      } else {
        conn_ = c;
      }
    }
    if (!conn_) {
      std::fprintf(stderr, "Xvfb %s did not start\n", name_.c_str());
      std::exit(1);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    // Watching the root's substructure delivers MapNotify for its children, the top-level windows
    // of every client.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
  }
  ~Display() {
    if (conn_) xcb_disconnect(conn_);
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  const std::string& name() const { return name_; }

  // Seconds from launch until a top-level window of the program is mapped,
  // and the program's resident memory then.
  std::pair<double, long> TimeToMap(const std::string& program) {
    const auto t0 = Clock::now();
    const pid_t pid = Spawn({program}, {"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"});
    double seconds = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn_)) {
      // Masking with 0x7f clears the bit that marks events sent by SendEvent; if the connection
      // breaks, the loop ends and seconds stays -1.
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      std::free(event);
      if (mapped) {
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        break;
      }
    }
    // Read while the program is still running, just after its window appeared.
    const long rss = ResidentKiB(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return {seconds, rss};
  }

 private:
  std::string name_;
  pid_t server_ = -1;
  xcb_connection_t* conn_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM BARE_WINDOW [PAIRS]\n", argv[0]);
    return 2;
  }
  const int pairs = argc > 3 ? std::atoi(argv[3]) : 9;
  // The display number is 90 to 189, taken from the pid, so that runs at the same time rarely ask
  // for the same display.
  Display display(90 + getpid() % 100);
  // One launch each first, so both start from a warm file cache.
  display.TimeToMap(argv[1]);
  display.TimeToMap(argv[2]);
  std::vector<double> program, bare;
  // Only the last pass's memory is kept, while every time is kept for the medians.
  long programKiB = 0, bareKiB = 0;
  const bench::Ratios ratios = bench::Alternate(pairs, [&] {
    const auto [s, kib] = display.TimeToMap(argv[1]);
    program.push_back(s);
    programKiB = kib;
    return s;
  }, [&] {
    const auto [s, kib] = display.TimeToMap(argv[2]);
    bare.push_back(s);
    bareKiB = kib;
    return s;
  });
  // Times print as medians in milliseconds and memory in MiB (KiB / 1024).
  std::printf("(f) start-up to the mapped window: program %.1f ms, bare window %.1f ms (medians); %s "
              "(goal <= 1.3); resident %.1f MiB against %.1f MiB\n",
              1e3 * bench::Median(program), 1e3 * bench::Median(bare), ratios.Text().c_str(),
              static_cast<double>(programKiB) / 1024.0, static_cast<double>(bareKiB) / 1024.0);
  return 0;
}
