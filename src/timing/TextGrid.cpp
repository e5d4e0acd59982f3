// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextGrid.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "AtomicFile.h"
#include "Error.h"
#include "Text.h"

namespace timing {
namespace {

[[noreturn]] void Refuse(const std::string& why) { throw std::invalid_argument("TextGrid: " + why); }

// Refuses, with std::invalid_argument, a grid that breaks these rules. xmin and xmax must be
// finite with xmin below xmax. Each interval tier must be non-empty and tile xmin..xmax exactly.
// Each point tier's times must strictly increase inside the grid. Comparisons written as !(a < b)
// also refuse NaN.
void Check(const TextGrid& grid) {
  if (!std::isfinite(grid.xmin) || !std::isfinite(grid.xmax) || !(grid.xmin < grid.xmax))
    Refuse("xmin must be below xmax");
  for (const Tier& tier : grid.tiers) {
    if (const auto* t = std::get_if<IntervalTier>(&tier)) {
      if (t->intervals.empty()) Refuse("interval tier " + t->name + " has no interval");
      double at = grid.xmin;
      for (const Interval& i : t->intervals) {
        // Exact equality, no tolerance: 0–0.5 then 0.5–1.2 pass, but a second interval starting at
        // 0.5000001 is refused.
        if (i.xmin != at || !(i.xmin < i.xmax)) Refuse("interval tier " + t->name + " has a gap, an overlap or an empty interval");
        at = i.xmax;
      }
      if (at != grid.xmax) Refuse("interval tier " + t->name + " does not end at xmax");
    } else {
      const auto& p = std::get<PointTier>(tier);
      // Starting below every time lets the first point pass. The strict > refuses two points at
      // the same time.
      double after = -INFINITY;
      for (const Point& point : p.points) {
        if (!(point.time > after) || point.time < grid.xmin || point.time > grid.xmax)
          Refuse("point tier " + p.name + " has points out of order or outside the grid");
        after = point.time;
      }
    }
  }
}

// Praat's long text format, indentation and trailing spaces included.
class Writer {
 public:
  std::string bytes;

  void Line(int indent, std::string_view text) {
    // Four spaces per indent level.
    bytes.append(static_cast<std::size_t>(indent) * 4, ' ');
    bytes += text;
    bytes += '\n';
  }
  // The space after the value follows Praat's layout.
  void Number(int indent, std::string_view key, double value) { Line(indent, std::string(key) + " = " + FormatNumber(value) + " "); }
  void Count(int indent, std::string_view key, std::size_t value) {
    Line(indent, std::string(key) + " = " + std::to_string(value) + " ");
  }
  void Text(int indent, std::string_view key, std::string_view value) {
    std::string quoted = "\"";
    // Invalid UTF-8 becomes U+FFFD first. Each double quote is then doubled, so a"b is written as
    // "a""b".
    for (const char c : text::ValidUtf8(value)) {
      quoted += c;
      if (c == '"') quoted += '"';
    }
    Line(indent, std::string(key) + " = " + quoted + "\" ");
  }
};

}  // namespace

// Tries 15, then 16, then 17 significant digits and keeps the first that reads back as the same
// double. For example, 0.1 stops at 15 digits as "0.1", while 17 digits always round-trip for a
// double.
std::string FormatNumber(double value) {
  char buffer[64];
  std::to_chars_result written{};
  for (int digits = 15; digits <= 17; ++digits) {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    double back = 0;
    std::from_chars(buffer, written.ptr, back);
    if (back == value) break;
  }
  return std::string(buffer, written.ptr);
}

std::string FormatTextGrid(const TextGrid& grid) {
  // Checked before any byte is made, so a refused grid produces no output.
  Check(grid);
  Writer w;
  w.Line(0, "File type = \"ooTextFile\"");
  w.Line(0, "Object class = \"TextGrid\"");
  w.Line(0, "");
  w.Number(0, "xmin", grid.xmin);
  w.Number(0, "xmax", grid.xmax);
  w.Line(0, "tiers? <exists> ");
  w.Count(0, "size", grid.tiers.size());
  w.Line(0, "item []: ");
  for (std::size_t k = 0; k < grid.tiers.size(); ++k) {
    // Tiers and their items are numbered from 1. Every tier repeats the grid's own xmin and xmax.
    w.Line(1, "item [" + std::to_string(k + 1) + "]:");
    if (const auto* t = std::get_if<IntervalTier>(&grid.tiers[k])) {
      w.Text(2, "class", "IntervalTier");
      w.Text(2, "name", t->name);
      w.Number(2, "xmin", grid.xmin);
      w.Number(2, "xmax", grid.xmax);
      w.Count(2, "intervals: size", t->intervals.size());
      for (std::size_t i = 0; i < t->intervals.size(); ++i) {
        w.Line(2, "intervals [" + std::to_string(i + 1) + "]:");
        w.Number(3, "xmin", t->intervals[i].xmin);
        w.Number(3, "xmax", t->intervals[i].xmax);
        w.Text(3, "text", t->intervals[i].text);
      }
    } else {
      const auto& p = std::get<PointTier>(grid.tiers[k]);
      // Point tiers are written under Praat's class name TextTier.
      w.Text(2, "class", "TextTier");
      w.Text(2, "name", p.name);
      w.Number(2, "xmin", grid.xmin);
      w.Number(2, "xmax", grid.xmax);
      w.Count(2, "points: size", p.points.size());
      for (std::size_t i = 0; i < p.points.size(); ++i) {
        w.Line(2, "points [" + std::to_string(i + 1) + "]:");
        w.Number(3, "number", p.points[i].time);
        w.Text(3, "mark", p.points[i].mark);
      }
    }
  }
  return std::move(w.bytes);
}

void WriteTextGrid(const std::string& path, const TextGrid& grid) {
  // The whole text is formatted before the file is opened, so a refused grid never creates it.
  const std::string bytes = FormatTextGrid(grid);
  files::AtomicFile file(path);
  for (std::size_t done = 0; done < bytes.size();) {
    // write may take only part of the bytes, so the loop continues from where it stopped. EINTR
    // retries, and a write of zero bytes is reported as EIO.
    const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      throw kelvora::WorldError(
          kelvora::Format(kelvora::Tr("Could not write the file {1}: {2}"), kelvora::Quote(path), std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  // Reached only after every byte has been written.
  file.Commit();
}

}  // namespace timing
