// SPDX-License-Identifier: GPL-3.0-or-later
#include "Praat.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "Subprocess.h"
#include "TempDir.h"

namespace testsupport {
namespace {

// Cuts at no more than fields - 1 tabs, so the last field keeps any tabs it holds; a line with
// fewer tabs yields a shorter vector, which each caller checks by size. Example:
// "point\t1.5\ta\tb" with 3 fields gives "point", "1.5" and "a\tb".
std::vector<std::string_view> Split(std::string_view line, std::size_t fields) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < fields) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    out.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  out.push_back(line);  // the label, tabs and all
  return out;
}

// from_chars must use up the whole field, so "1.5x" stops early and throws, as does an empty
// field; the message carries the whole line.
double Number(std::string_view text, std::string_view line) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error("Praat printed no number in: " + std::string(line));
  return value;
}

// Reads Praat's output line by line. A grid line sets the bounds, a tier line opens a tier, and
// interval and point lines go to the last tier opened. An interval or point line before any tier,
// or a line of any other kind, throws.
PraatTextGrid Parse(const std::string& out) {
  PraatTextGrid grid;
  std::string_view rest = out;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    // A last line without a newline is still read, and then the whole rest is dropped.
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    const std::string_view kind = line.substr(0, line.find('\t'));
    const auto bad = [&] { return std::runtime_error("unexpected line from Praat: " + std::string(line)); };
    if (kind == "grid") {
      const auto f = Split(line, 4);
      if (f.size() != 4) throw bad();
      grid.xmin = Number(f[1], line);
      grid.xmax = Number(f[2], line);
    } else if (kind == "tier") {
      const auto f = Split(line, 4);
      if (f.size() != 4) throw bad();
      // The tier line holds its class second and its name last, so the name may contain tabs.
      grid.tiers.push_back({std::string(f[3]), std::string(f[1]), {}, {}});
    } else if (kind == "interval" && !grid.tiers.empty()) {
      const auto f = Split(line, 4);
      if (f.size() != 4) throw bad();
      grid.tiers.back().intervals.push_back({Number(f[1], line), Number(f[2], line), std::string(f[3])});
    } else if (kind == "point" && !grid.tiers.empty()) {
      const auto f = Split(line, 3);
      if (f.size() != 3) throw bad();
      grid.tiers.back().points.push_back({Number(f[1], line), std::string(f[2])});
    } else {
      throw bad();
    }
  }
  return grid;
}

}  // namespace

PraatTextGrid ReadTextGridInPraat(const std::string& path, bool resave) {
  TempDir home;
  const std::string copy = resave ? home / "resaved.TextGrid" : std::string();
  // Praat takes a relative path from the script's folder.
  const std::string file = std::filesystem::absolute(path).string();
  RunOptions options;
  options.env["HOME"] = home.path();
  const Outcome o = Run(KELVORA_PRAAT, {"--run", KELVORA_TEXTGRID_INFO_SCRIPT, file, copy}, options);
  if (o.status != 0)
    throw std::runtime_error("Praat could not read " + path + " (exit status " + std::to_string(o.status) + "): " + o.err);
  PraatTextGrid grid = Parse(o.out);
  // `home` lives until this function returns, so the copy inside it is read here, before the
  // folder is removed.
  if (resave) grid.resaved = ReadFile(copy);
  return grid;
}

}  // namespace testsupport
