// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Praat's TextGrid: named tiers over one stretch of time, each either a row
// of labelled intervals or a row of labelled points. Written in Praat's long
// text format, byte for byte as Praat's own "Save as text file" writes it
// when its output encoding is UTF-8, so a file looks the same before and
// after a round through Praat:
//
//   File type = "ooTextFile"
//   Object class = "TextGrid"
//
//   xmin = 0 
//   xmax = 0.78 
//   tiers? <exists> 
//   size = 4 
//   item []: 
//       item [1]:
//           class = "IntervalTier" 
//           name = "words" 
//   ...
//
// (Praat ends most lines with a space.) UTF-8 without a byte-order mark,
// lines end in "\n", a '"' inside a label is doubled. A number is written
// as C's "%.15g" would in the "C" locale, with 16 and then 17 digits when
// that is what it takes to read back the very same double (Praat does the
// same); the process's locale plays no part. Times that are k / rate for a
// file sample k thus read back as that double, and k comes back from
// round(time * rate).

#include <string>
#include <variant>
#include <vector>

namespace timing {

struct Interval {
  double xmin = 0, xmax = 0;
  std::string text;  // UTF-8; empty where nothing is said
};

struct Point {
  double time = 0;
  std::string mark;  // UTF-8
};

// Its intervals follow each other without gaps, each longer than nothing,
// from the grid's xmin to its xmax.
struct IntervalTier {
  std::string name;
  std::vector<Interval> intervals;
};

// Its points lie within the grid's xmin..xmax, strictly increasing.
struct PointTier {
  std::string name;
  std::vector<Point> points;
};

using Tier = std::variant<IntervalTier, PointTier>;

struct TextGrid {
  double xmin = 0, xmax = 0;  // xmin < xmax
  std::vector<Tier> tiers;
};

// The file's bytes. Invalid UTF-8 in a name or label becomes U+FFFD, so that
// Praat reads the file as UTF-8 all the same (with one bad byte it would
// take the whole file for Latin-1). Throws std::invalid_argument when `grid`
// breaks the rules above: a bug of the caller's, which Praat would refuse.
std::string FormatTextGrid(const TextGrid& grid);

// Writes FormatTextGrid(grid) to `path` through files::AtomicFile: the name
// shows the whole file or what it held before, never a part. Throws a world
// error naming the file when it cannot be written.
void WriteTextGrid(const std::string& path, const TextGrid& grid);

// A number as FormatTextGrid writes it.
std::string FormatNumber(double value);

}  // namespace timing
