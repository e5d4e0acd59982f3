// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line in the user's language: --help, and mistakes told
// naming the command or option, pointing at the right --help, with status 2.

#include <CLI/CLI.hpp>
#include <string>

namespace cli {

inline constexpr int kDone = 0, kWorldFailed = 1, kBadInput = 2, kStopped = 130;

// CLI11's own words in --help (headings, groups, the help flag) in the
// user's language: before any option or subcommand is added, which copy
// them, and once more after, for the subcommands' help flags, which CLI11
// makes before they copy the rest.
void TranslateHelp(CLI::App& app);
void TranslateSubcommandHelp(CLI::App& app);

int UsageError(const CLI::App& app, const std::string& message, int argc, char** argv);
int UsageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv);

}  // namespace cli
