// SPDX-License-Identifier: GPL-3.0-or-later
#include "Usage.h"

#include <cstdio>
#include <regex>

#include "Error.h"

namespace cli {
namespace {

// CLI11 words its errors in English; users read the rest of us in Russian.
std::string UsageMessage(const std::string& what, const std::string& firstArg, const std::string& commands) {
  static const std::regex required("(.+) is required"), missing("(.+): \\d+ required \\S+ missing"),
      twice("(.+): At Most 1 required but received \\d+");
  std::smatch m;
  if (what == "A subcommand is required")
    return firstArg.empty()             ? "не указана команда; команды: " + commands
           : firstArg.starts_with('-') ? "неизвестный параметр " + kelvora::Quote(firstArg) + "; команды: " + commands
                                       : "нет команды " + kelvora::Quote(firstArg) + "; команды: " + commands;
  if (std::regex_match(what, m, required)) return "не указан " + m.str(1);
  if (std::regex_match(what, m, missing)) return m.str(1) + ": не указано значение";
  if (std::regex_match(what, m, twice)) return m.str(1) + " указан больше одного раза";
  return what;
}

}  // namespace

int UsageError(const CLI::App& app, const std::string& message, int argc, char** argv) {
  std::string help = "kelvora-cli --help";
  for (int i = 1; i < argc && help == "kelvora-cli --help"; ++i)
    for (const CLI::App* sub : app.get_subcommands({}))
      if (sub->get_name() == argv[i]) help = "kelvora-cli " + sub->get_name() + " --help";
  std::fprintf(stderr, "kelvora-cli: ошибка в командной строке: %s\nПодробнее: %s\n", message.c_str(), help.c_str());
  return kBadInput;
}

int UsageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  std::string commands;
  for (const CLI::App* sub : app.get_subcommands({})) commands += (commands.empty() ? "" : ", ") + sub->get_name();
  return UsageError(app, UsageMessage(e.what(), argc > 1 ? argv[1] : "", commands), argc, argv);
}

}  // namespace cli
