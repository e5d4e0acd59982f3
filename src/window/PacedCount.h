// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A count the work's thread reports as often as it likes (a batch reports
// every line, hundreds a second) and the window's thread shows at most once
// per interval: the first report at once, a later one within an interval,
// the last one on Flush. Made, used and destroyed on the window's thread,
// apart from Report.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

class PacedCount {
 public:
  PacedCount(std::chrono::milliseconds interval, std::function<void(std::size_t)> show);
  PacedCount(const PacedCount&) = delete;
  PacedCount& operator=(const PacedCount&) = delete;

  // From any thread.
  void Report(std::size_t count);
  // The last count reported; 0 before the first.
  std::size_t Last() const { return latest_; }
  // Shows the last count reported, unless it is on show; later reports
  // still on their way are dropped.
  void Flush();

 private:
  void Due(std::size_t count);
  void Show(std::size_t count);

  const std::chrono::milliseconds interval_;
  const std::function<void(std::size_t)> show_;
  std::atomic<std::size_t> latest_{0};
  // A report is on its way to the window's thread or the timer will show
  // the latest: no need to send another.
  std::atomic<bool> pending_{false};
  std::optional<std::size_t> shown_;
  QElapsedTimer sinceShown_;
  QObject receiver_;  // what is still on its way dies with it
  QTimer timer_;
};
