// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Long work run beside the window: on a thread of its own while the window's
// thread keeps it painted. Until the work ends, the cursor is the busy one,
// Esc stops the work and every other input is dropped; a close request is
// the window's to handle (it stops the work and closes afterwards).

#include <functional>

class BusyWork {
 public:
  // `stop` is called (on the window's thread) to end the work early; the
  // work then throws kelvora::Stopped or returns soon.
  explicit BusyWork(std::function<void()> stop) : stop_(std::move(stop)) {}

  // Runs `work` and returns when it has ended, rethrowing what it threw. The
  // work gets its inputs by value: it must not read the window's state from
  // its thread. One work at a time, so an engine is never called from two
  // threads at once.
  void Run(std::function<void()> work);
  bool Busy() const { return busy_; }
  void Stop() const { stop_(); }

 private:
  std::function<void()> stop_;
  bool busy_ = false;
};
