// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a WAV file's samples are shaped and written: on a thread of its own
// while the engine goes on speaking (WriterThread), or right where they are
// handed over (InLineWriter). Jobs run one after another in the order given.
// After a job fails the rest are dropped, and every later Post and Wait
// throws that failure until Reset.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace speech {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Post(std::function<void()> job) = 0;
  // Returns when every job posted has run; throws a failure.
  virtual void Wait() = 0;
  virtual void WaitQuietly() noexcept = 0;
  // Waits, then runs `job` on the caller's thread, as if posted.
  void RunHere(const std::function<void()>& job);
  // Forgets a failure; call only when nothing is waiting.
  void Reset() noexcept;

 protected:
  virtual std::unique_lock<std::mutex> Lock() = 0;
  std::exception_ptr error_;  // under Lock()
};

class InLineWriter final : public Writer {
 public:
  void Post(std::function<void()> job) override { RunHere(job); }
  void Wait() override;
  void WaitQuietly() noexcept override {}

 protected:
  std::unique_lock<std::mutex> Lock() override { return {}; }
};

// At most `depth` jobs wait; Post blocks beyond that. A writer out of work
// looks for more every 0.5 ms for 50 ms; after that it is woken once half of
// them wait, or when a caller waits. In a child forked from
// the process (while no job waited: the child has no thread to run those),
// jobs run in line.
class WriterThread final : public Writer {
 public:
  explicit WriterThread(std::size_t depth);
  ~WriterThread() override;
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;

  void Post(std::function<void()> job) override;
  void Wait() override;
  void WaitQuietly() noexcept override;

 protected:
  std::unique_lock<std::mutex> Lock() override;

 private:
  void Loop();
  bool Forked() const;
  std::size_t depth_;
  std::size_t wakeAt_;  // jobs waiting before an idle writer is woken
  unsigned forks_;      // forks counted when the thread's process made it
  std::mutex mutex_;
  std::condition_variable work_;  // the writer waits here
  std::condition_variable done_;  // the caller waits here
  std::deque<std::function<void()>> jobs_;
  int waiting_ = 0;  // callers waiting on done_
  bool idle_ = false;
  bool napping_ = false;  // idle, but looks again soon by itself
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace speech
