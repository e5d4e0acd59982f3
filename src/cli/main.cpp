// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli: the speech, rendering and pseudo-word parts of Kelvora for
// scripts. Parses, runs the subcommand, and turns errors into exit statuses:
// 2 for the user's input, 1 for the world, 130 when stopped.

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "Options.h"
#include "Error.h"
#include "I18n.h"
#include "Signals.h"
#include "Usage.h"
#include "Version.h"

namespace {

// A standard descriptor the caller closed would go to the next file opened:
// the engine's data would be read as the text, words written into a WAV.
// /dev/null opened the wrong way round holds the number, and reading or
// writing it fails as on a closed one.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cli;
  using kelvora::Tr;
  HoldClosedStandardDescriptors();
  kelvora::UseUserLanguage();
  CLI::App app{Tr("Kelvora from the command line: Russian speech, WAV files and pseudo-words"), "kelvora-cli"};
  TranslateHelp(app);
  app.set_version_flag("--version", std::string("kelvora-cli ") + kelvora::kVersion,
                       Tr("Display program version information and exit"));
  app.require_subcommand(1);
  app.allow_extras();
  const std::string statuses =
      std::string(
          Tr("Exit status: 0 done, 1 the audio server, disk or engine failed, 2 bad usage or input, 130 stopped.")) +
      "\n";
  app.footer(statuses + Tr("man kelvora-cli says the rest."));  // each subcommand inherits this
  const std::vector<Command> commands{AddVoices(app), AddSay(app), AddRender(app), AddBatch(app), AddWords(app)};
  TranslateSubcommandHelp(app);
  RefuseEmptyValues(app);
  app.footer(statuses + Tr("SUBCOMMAND --help shows its options; man kelvora-cli says the rest."));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    return UsageError(app, e, argc, argv);
  }
  // Collected rather than refused by CLI11, which would list them back to front.
  if (app.remaining_size(true) > 0) {
    std::string listed;
    for (const std::string& x : app.remaining(true))
      if (x != "--") listed += (listed.empty() ? "" : ", ") + kelvora::Quote(x);  // "--" only ends the options
    return UsageError(app, kelvora::Format(Tr("unexpected argument or unknown option: {1}"), listed), argc, argv);
  }

  try {
    for (const Command& c : commands) {
      if (!c.app->parsed()) continue;
      // The rest end at once anyway.
      if (c.stoppable) CatchInterrupt();
      c.run();
    }
    if (std::fflush(stdout) != 0) throw kelvora::WorldError(Tr("Could not write to standard output"));
    return kDone;
  } catch (const kelvora::Stopped& e) {
    std::fprintf(stderr, "kelvora-cli: %s\n", e.what());
    return kStopped;
  } catch (const kelvora::Error& e) {
    std::fprintf(stderr, "kelvora-cli: %s\n", e.what());
    return e.fault() == kelvora::Fault::Input ? kBadInput : kWorldFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvora-cli: %s\n", e.what());
    return kWorldFailed;
  }
}
