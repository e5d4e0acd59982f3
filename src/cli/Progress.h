// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line progress bar on standard error, redrawn in place.

#include <chrono>
#include <cstddef>

namespace cli {

class ProgressBar {
 public:
  // Draws nothing unless `enabled`.
  explicit ProgressBar(bool enabled);
  // Ends the line if one was drawn.
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(std::size_t done, std::size_t total);

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace cli
