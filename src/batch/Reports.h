// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reports that child processes send up a pipe: one a line, fields tab apart,
// numbers in a form that reads back exactly whatever the locale.

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace batch {

// `s` with its line breaks made spaces, so it fits in one report.
std::string OneLine(std::string s);

// Shortest text that reads back as the same double, whatever the locale.
std::string Exact(double v);

// Fields of a report, tab apart.
std::vector<std::string_view> Fields(std::string_view line);

// How a child process that said no last word ended, from its wait status.
std::string HowItEnded(int status);

// A whole field as a number; false when it is not one.
template <typename T>
bool Read(std::string_view field, T& value) {
  if (field == "-inf" || field == "inf") {
    if constexpr (std::is_floating_point_v<T>) value = field == "inf" ? HUGE_VAL : -HUGE_VAL;
    return std::is_floating_point_v<T>;
  }
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size();
}

}  // namespace batch
