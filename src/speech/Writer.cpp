// SPDX-License-Identifier: GPL-3.0-or-later
#include "Writer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace speech {

void Writer::RunHere(const std::function<void()>& job) {
  Wait();
  try {
    job();
  } catch (...) {
    const auto lock = Lock();
    error_ = std::current_exception();
    throw;
  }
}

void Writer::Reset() noexcept {
  const auto lock = Lock();
  error_ = nullptr;
}

void InLineWriter::Wait() {
  if (error_) std::rethrow_exception(error_);
}

namespace {

// A writer out of work naps this long, this many times, before it sleeps
// until woken: long enough to take a few short lines' files at once, short
// enough that the queue seldom fills meanwhile.
constexpr auto kNap = std::chrono::microseconds(500);
constexpr int kNaps = 100;

// Counted in the child at each fork: comparing it costs less than getpid,
// a system call, made for every job.
std::atomic<unsigned> forks{0};

unsigned Forks() {
  static const bool counted = [] {
    pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)counted;
  return forks.load(std::memory_order_relaxed);
}

}  // namespace

WriterThread::WriterThread(std::size_t depth)
    : depth_(depth), wakeAt_(std::max<std::size_t>(1, depth / 2)), forks_(Forks()) {}

WriterThread::~WriterThread() {
  if (!thread_.joinable()) return;
  if (Forked()) {
    thread_.detach();  // a forked child's copy: the thread is not there
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  work_.notify_one();
  thread_.join();
}

// A child forked after the thread started has no such thread, and maybe a
// lock held forever: it runs everything in line and never takes the lock.
bool WriterThread::Forked() const { return Forks() != forks_; }

std::unique_lock<std::mutex> WriterThread::Lock() {
  if (Forked()) return {};
  return std::unique_lock(mutex_);
}

void WriterThread::Post(std::function<void()> job) {
  if (Forked()) return RunHere(job);
  std::unique_lock lock(mutex_);
  if (!error_ && jobs_.size() >= depth_) {
    if (idle_) work_.notify_one();
    ++waiting_;
    done_.wait(lock, [&] { return error_ || jobs_.size() < depth_; });
    --waiting_;
  }
  if (error_) std::rethrow_exception(error_);
  jobs_.push_back(std::move(job));
  // Started by the first job: a short text is written without it.
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (...) {
      jobs_.pop_back();  // nothing would ever run it, and Wait would wait for ever
      throw;
    }
    return;
  }
  // A writer at work or napping takes the job without being woken, and a
  // sleeping one is woken only once a few jobs wait: each wake-up is a system
  // call, which on a virtual machine costs more than a short word's file.
  const bool wake = idle_ && !napping_ && jobs_.size() >= wakeAt_;
  lock.unlock();
  if (wake) work_.notify_one();
}

void WriterThread::WaitQuietly() noexcept {
  if (Forked()) return;
  std::unique_lock lock(mutex_);
  if (idle_ && !jobs_.empty()) work_.notify_one();
  ++waiting_;
  done_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  --waiting_;
}

void WriterThread::Wait() {
  WaitQuietly();
  const auto lock = Lock();
  if (error_) std::rethrow_exception(error_);
}

void WriterThread::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (waiting_) done_.notify_all();
      if (quit_) return;
      idle_ = true;
      // Napping first, it looks again by itself: waking a sleeping thread
      // costs the speaking thread a system call, a timed wait costs this one.
      napping_ = true;
      for (int nap = 0; nap < kNaps && !quit_ && jobs_.empty(); ++nap) work_.wait_for(lock, kNap);
      napping_ = false;
      work_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      idle_ = false;
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (waiting_) done_.notify_all();  // room in the queue
    if (error_) continue;
    busy_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    job = nullptr;
    lock.lock();
    busy_ = false;
    if (error) error_ = error;
  }
}

}  // namespace speech
