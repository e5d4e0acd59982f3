// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Timing helpers and word lists shared by the benchmarks.

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ShortWords.h"

namespace bench {

// Seconds `work` takes.
inline double Seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor seconds (user and system, all threads) `work` takes.
inline double CpuSeconds(const std::function<void()>& work) {
  const auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  const double t0 = now();
  work();
  return now() - t0;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Ratios {
  std::vector<double> each;
  double median = 0, min = 0, max = 0;
  std::string Text() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "ratio %.2f (%.2f-%.2f) over %zu pairs", median, min, max, each.size());
    return buf;
  }
};

// Runs the measured and the reference work in turn, A B A B ..., so both see
// the same load on a shared machine, and compares each A with the B beside
// it. Each returns its figure (seconds, or seconds per something).
inline Ratios Alternate(int pairs, const std::function<double()>& measured,
                        const std::function<double()>& reference) {
  Ratios r;
  for (int i = 0; i < pairs; ++i) {
    const double a = measured();
    const double b = reference();
    r.each.push_back(a / b);
  }
  r.median = Median(r.each);
  r.min = *std::min_element(r.each.begin(), r.each.end());
  r.max = *std::max_element(r.each.begin(), r.each.end());
  return r;
}

// The machine's load averages, to print beside the figures.
inline std::string Load() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0;
  in >> one >> five;
  char buf[96];
  std::snprintf(buf, sizeof buf, "load average %.2f (1 min), %.2f (5 min)", one, five);
  return buf;
}

// `lines` into `path`, one a line.
inline void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << '\n';
}

// A baseline program beside the benchmark (festival_raw, espeak_raw): asked
// on its standard input, answering on its standard output.
class Baseline {
 public:
  explicit Baseline(const std::vector<std::string>& argv) {
    int ask[2], answer[2];
    // Not left open in the programs started after this one.
    if (pipe2(ask, O_CLOEXEC) != 0 || pipe2(answer, O_CLOEXEC) != 0) std::exit(1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) std::exit(1);
    if (pid_ == 0) {
      dup2(ask[0], STDIN_FILENO);
      dup2(answer[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(ask[0]);
    close(answer[1]);
    ask_ = fdopen(ask[1], "w");
    answer_ = fdopen(answer[0], "r");
    if (!ask_ || !answer_) std::exit(1);
  }
  ~Baseline() {
    std::fclose(ask_);
    // A process forked since (the window's file process) holds the asking end too.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::fclose(answer_);
  }
  Baseline(const Baseline&) = delete;
  Baseline& operator=(const Baseline&) = delete;

  pid_t Pid() const { return pid_; }
  // Sends `line`; false when the program is gone.
  bool Ask(const std::string& line) { return std::fprintf(ask_, "%s\n", line.c_str()) >= 0 && std::fflush(ask_) == 0; }
  // Reads the answer into `out` by `format`; false unless every one was read.
  template <typename... T>
  bool Read(const char* format, T*... out) {
    return std::fscanf(answer_, format, out...) == static_cast<int>(sizeof...(out));
  }

 private:
  pid_t pid_ = -1;
  FILE* ask_ = nullptr;
  FILE* answer_ = nullptr;
};

// `count` distinct short Russian pseudo-words, the same on every run.
inline std::vector<std::string> Words(std::size_t count) { return testsupport::ShortWords(count); }

// eSpeak NG on its own, with a callback that only counts, for the baseline:
// seconds for one pass over `words`. It borrows the engine the speech layer
// started (eSpeak NG cannot be started twice in one process); the layer
// takes it back on its next text. In a program that links the engines, its
// rand() is the program's own, without glibc's lock; espeak_raw is the
// engine as installed.
inline double RawSynthesisSeconds(const std::vector<std::string>& words) {
  static long samples = 0;
  espeak_SetSynthCallback([](short*, int n, espeak_EVENT*) {
    samples += n;
    return 0;
  });
  espeak_ng_SetVoiceByName("zle/ru+f3");
  espeak_ng_SetParameter(espeakRATE, 175, 0);
  return Seconds([&] {
    for (const std::string& w : words)
      espeak_ng_Synthesize(w.c_str(), w.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  });
}

}  // namespace bench
