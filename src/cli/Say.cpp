// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli say: a text on the default audio output.

#include <memory>

#include "Commands.h"
#include "I18n.h"
#include "Options.h"
#include "Signals.h"

namespace cli {

Command AddSay(CLI::App& app) {
  struct Args {
    SpeechOptions speech;
    std::vector<std::string> words;
  };
  // Args is shared between the options CLI11 fills while parsing and the run lambda. The
  // shared_ptr captured below keeps it alive after AddSay returns.
  auto a = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("say", kelvora::Tr("Speak TEXT (or standard input) on the default audio output"));
  AddSpeechOptions(*sub, a->speech, false);
  AddValue(*sub, "TEXT", a->words, kelvora::Tr("Text to speak; - or nothing reads standard input"), "");
  // The third field marks the command as stoppable, so main installs the interrupt handler before
  // running it, and render::Say watches stopRequested.
  return {sub, [a] { render::Say(TextOf(a->words), SpeechOf(a->speech), stopRequested); }, true};
}

}  // namespace cli
