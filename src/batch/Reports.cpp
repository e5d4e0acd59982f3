// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reports.h"

#include <sys/wait.h>

#include <algorithm>

#include "I18n.h"

namespace batch {

std::string OneLine(std::string s) {
  // Only '\n' becomes a space, so a '\r' stays in the report.
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

std::string Exact(double v) {
  char buf[40];
  // With no format given, to_chars writes the shortest form that reads back exactly: 0.1 gives
  // "0.1".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    // When no tab is left, substr clamps to the end. "a\tb\t" gives "a", "b" and a last empty
    // field, and an empty line gives one empty field.
    fields.push_back(line.substr(at, tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

std::string HowItEnded(int status) {
  if (WIFSIGNALED(status))
    return kelvora::Format(kelvora::Tr("a worker process ended by signal {1}"), WTERMSIG(status));
  // A status that is neither an exit nor a signal is shown as -1.
  return kelvora::Format(kelvora::Tr("a worker process ended with status {1}"),
                         WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace batch
