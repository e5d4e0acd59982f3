// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli render: one text into one WAV file.

#include <filesystem>
#include <memory>

#include "Commands.h"
#include "Error.h"
#include "Options.h"
#include "Signals.h"

namespace cli {
namespace {

struct Args {
  SpeechOptions speech;
  std::string out;
  std::vector<std::string> words;
};

void RenderOne(const Args& a) {
  RequireFolder("--output", std::filesystem::path(a.out).parent_path().string());
  if (std::error_code ec; std::filesystem::is_directory(a.out, ec))
    BadValue("--output", kelvora::Quote(a.out) + " — папка, а нужен файл");
  const render::Speech speech = SpeechOf(a.speech);
  const render::FileSettings settings = FileSettingsOf(a.speech);
  render::RenderFile(TextOf(a.words), a.out, speech, settings, stopRequested);
}

}  // namespace

Command AddRender(CLI::App& app) {
  auto a = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("render", "Speak TEXT (or standard input) into one WAV file");
  AddSpeechOptions(*sub, a->speech, true);
  sub->add_option("-o,--output", a->out, "The WAV file to write")->type_name("FILE.wav")->required();
  sub->add_option("TEXT", a->words, "Text to speak; - or nothing reads standard input")->type_name("");
  return {sub, [a] { RenderOne(*a); }, true};
}

}  // namespace cli
