// SPDX-License-Identifier: GPL-3.0-or-later
#include "Usage.h"

#include <cstdio>
#include <regex>

#include "Error.h"

namespace cli {
namespace {

using kelvora::Format;
using kelvora::Tr;

// CLI11 words its errors in English, each its own way: the ones a user
// meets are said again as our messages, which the catalogue translates.
std::string UsageMessage(const std::string& what, const std::string& firstArg, const std::string& commands) {
  // Each pattern must match CLI11's whole text. For example, "--seed: 1 required N missing" gives
  // m.str(1) "--seed", reported as "--seed: no value given".
  static const std::regex required("(.+) is required"), missing("(.+): \\d+ required \\S+ missing"),
      twice("(.+): At Most 1 required but received \\d+");
  std::smatch m;
  // The first argument decides the message: none at all, one starting with '-' taken as an unknown
  // option, or any other word as an unknown command.
  if (what == "A subcommand is required")
    return firstArg.empty() ? Format(Tr("no command given; commands: {1}"), commands)
           : firstArg.starts_with('-')
               ? Format(Tr("unknown option {1}; commands: {2}"), kelvora::Quote(firstArg), commands)
               : Format(Tr("no command {1}; commands: {2}"), kelvora::Quote(firstArg), commands);
  if (std::regex_match(what, m, required)) return Format(Tr("{1} is required"), m.str(1));
  if (std::regex_match(what, m, missing)) return Format(Tr("{1}: no value given"), m.str(1));
  if (std::regex_match(what, m, twice)) return Format(Tr("{1} given more than once"), m.str(1));
  // Any other text is passed on in CLI11's own English.
  return what;
}

}  // namespace

void TranslateHelp(CLI::App& app) {
  const auto formatter = app.get_formatter();
  // TRANSLATORS: the headings and marks of --help.
  for (const char* label : {N_("Usage"), N_("OPTIONS"), N_("SUBCOMMAND"), N_("Positionals"), N_("REQUIRED")})
    formatter->label(label, Tr(label));
  app.option_defaults()->group(Tr("Options"));
  app.group(Tr("Subcommands"));
  app.set_help_flag("-h,--help", Tr("Print this help message and exit"));
}

void TranslateSubcommandHelp(CLI::App& app) {
  // An empty filter gives every subcommand, in the order they were added.
  for (CLI::App* sub : app.get_subcommands({}))
    if (CLI::Option* help = sub->get_help_ptr()) help->group(app.option_defaults()->get_group());
}

int UsageError(const CLI::App& app, const std::string& message, int argc, char** argv) {
  std::string help = "kelvora-cli --help";
  // Stops at the first argument that names a subcommand, because help then no longer equals the
  // default. So "kelvora-cli words -n x" points at "kelvora-cli words --help".
  for (int i = 1; i < argc && help == "kelvora-cli --help"; ++i)
    for (const CLI::App* sub : app.get_subcommands({}))
      if (sub->get_name() == argv[i]) help = "kelvora-cli " + sub->get_name() + " --help";
  const std::string told = "kelvora-cli: " + Format(Tr("error on the command line: {1}"), message) + "\n" +
                           Format(Tr("More: {1}"), help) + "\n";
  std::fputs(told.c_str(), stderr);
  // Every usage error ends with status 2.
  return kBadInput;
}

int UsageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  std::string commands;
  // Joins the names with ", " in the order they were added, for the messages that list the
  // commands.
  for (const CLI::App* sub : app.get_subcommands({})) commands += (commands.empty() ? "" : ", ") + sub->get_name();
  // argv[1] is read only when it exists; otherwise the first argument counts as empty.
  return UsageError(app, UsageMessage(e.what(), argc > 1 ? argv[1] : "", commands), argc, argv);
}

}  // namespace cli
