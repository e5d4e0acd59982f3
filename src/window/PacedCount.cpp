// SPDX-License-Identifier: GPL-3.0-or-later
#include "PacedCount.h"

#include <QCoreApplication>

PacedCount::PacedCount(std::chrono::milliseconds interval, std::function<void(std::size_t)> show)
    : interval_(interval), show_(std::move(show)) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, &receiver_, [this] {
    pending_ = false;  // before reading: a report from now on is sent
    Show(latest_);
  });
}

void PacedCount::Report(std::size_t count) {
  latest_ = count;
  // Only a report while none is pending posts Due to the window's thread through receiver_; the
  // others only update latest_.
  if (!pending_.exchange(true))
    QMetaObject::invokeMethod(&receiver_, [this, count] { Due(count); }, Qt::QueuedConnection);
}

void PacedCount::Due(std::size_t count) {
  // A running timer will show latest_ itself.
  if (timer_.isActive()) return;
  if (sinceShown_.isValid()) {
    const auto waited = std::chrono::milliseconds(sinceShown_.elapsed());
    if (waited < interval_) {
      // E.g. 30 ms into a 100 ms interval, it waits 70 ms; pending_ stays set meanwhile.
      timer_.start(interval_ - waited);
      return;
    }
  }
  pending_ = false;
  Show(count);
  // A later count came meanwhile: it waits for its interval.
  if (latest_ != count && !pending_.exchange(true)) timer_.start(interval_);
}

void PacedCount::Show(std::size_t count) {
  // An unchanged count neither calls show_ nor restarts the interval.
  if (shown_ == count) return;
  shown_ = count;
  sinceShown_.start();
  show_(count);
}

void PacedCount::Flush() {
  timer_.stop();
  // Drops Due calls still queued for receiver_; latest_ 0 means nothing was reported.
  QCoreApplication::removePostedEvents(&receiver_);
  pending_ = false;
  if (latest_ > 0) Show(latest_);
}
