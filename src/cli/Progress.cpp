// SPDX-License-Identifier: GPL-3.0-or-later
#include "Progress.h"

#include <cstdio>
#include <string>

#include "I18n.h"

namespace cli {

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled) {}

ProgressBar::~ProgressBar() {
  // Ends the bar's line so that later output on stderr starts on a fresh line.
  if (drawn_) std::fputc('\n', stderr);
}

void ProgressBar::Update(std::size_t done, std::size_t total) {
  if (!enabled_) return;
  const auto now = Clock::now();
  // A terminal redrawn thousands of times a second slows the batch down.
  if (done != total && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  constexpr int kWidth = 30;
  // 7 of 20 gives 0.35 × 30 = 10.5, truncated to 10 '#' marks. A total of 0 shows a full bar.
  const int filled = total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kWidth) : kWidth;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  std::string left = "--:--";
  if (rate > 0) {
    // Remaining files divided by the rate, rounded. 40 left at 2.0 files/s gives 20 seconds, shown
    // as "0:20".
    const auto s = static_cast<long>(static_cast<double>(total - done) / rate + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    left = buf;
  }
  char perSecond[32];
  std::snprintf(perSecond, sizeof perSecond, "%.1f", rate);
  const std::string pace = kelvora::Format(kelvora::Tr("{1} files/s  {2} left"), perSecond, left);
  // \r returns to the start of the line and \x1b[K clears what is left, so a shorter line leaves
  // no old characters behind.
  std::fprintf(stderr, "\r[%s] %zu/%zu  %s\x1b[K", bar.c_str(), done, total, pace.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace cli
