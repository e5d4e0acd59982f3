// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Praat itself reading TextGrid files: Debian's praat run without a window
// (`praat --run textgrid_info.praat FILE COPY`, which needs no display),
// with a home folder of its own so the user's Praat settings stay as they
// are.

#include <string>
#include <vector>

namespace testsupport {

struct PraatInterval {
  double xmin = 0, xmax = 0;
  std::string text;
};

struct PraatPoint {
  double time = 0;
  std::string mark;
};

struct PraatTier {
  std::string name;
  std::string kind;  // Praat's class: "IntervalTier" or "TextTier"
  std::vector<PraatInterval> intervals;
  std::vector<PraatPoint> points;
};

struct PraatTextGrid {
  double xmin = 0, xmax = 0;  // exactly as Praat holds them
  std::vector<PraatTier> tiers;
  // With ReadTextGridInPraat(path, true): the file Praat saved from what it
  // read, as a text file in UTF-8.
  std::string resaved;
};

// What Praat finds in `path`. Throws std::runtime_error with Praat's own
// message when it cannot read the file as a TextGrid. A label holding a
// line break cannot be told apart here.
PraatTextGrid ReadTextGridInPraat(const std::string& path, bool resave = false);

}  // namespace testsupport
