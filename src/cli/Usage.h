// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mistakes on the command line: told in the user's language, naming the
// command or option, pointing at the right --help, with status 2.

#include <CLI/CLI.hpp>
#include <string>

namespace cli {

inline constexpr int kDone = 0, kWorldFailed = 1, kBadInput = 2, kStopped = 130;

int UsageError(const CLI::App& app, const std::string& message, int argc, char** argv);
int UsageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv);

}  // namespace cli
