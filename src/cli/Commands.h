// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kelvora-cli's subcommands, one file each. Each adds itself to the app with
// its options and returns what runs it once the command line is parsed.

#include <CLI/CLI.hpp>
#include <functional>

namespace cli {

struct Command {
  CLI::App* app;
  std::function<void()> run;
  bool stoppable;  // Ctrl-C ends it cleanly rather than at once
};

Command AddVoices(CLI::App& app);
Command AddSay(CLI::App& app);
Command AddRender(CLI::App& app);
Command AddBatch(CLI::App& app);
Command AddWords(CLI::App& app);

}  // namespace cli
