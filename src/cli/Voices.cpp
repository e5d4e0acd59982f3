// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli voices: the voice list as the window shows it.

#include <cstdio>
#include <memory>

#include "Commands.h"
#include "I18n.h"
#include "Json.h"
#include "Registry.h"

namespace cli {
namespace {

// The index is the voice's position in the registry's list. Text mode writes tab-separated fields
// unescaped; JSON puts one object per line, with a comma before every object but the first. An
// empty list gives "[\n]\n".
void ListVoices(bool json) {
  const auto& voices = engines::Registry::Get().Voices();
  std::string out = json ? "[" : "";
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const engines::Voice& v = voices[i];
    if (json)
      out += std::string(i ? "," : "") + "\n  {\"index\": " + std::to_string(i) + ", \"id\": " + text::JsonString(v.id) +
             ", \"language\": " + text::JsonString(v.language) + ", \"description\": " + text::JsonString(v.name) + "}";
    else
      out += std::to_string(i) + "\t" + v.id + "\t" + v.language + "\t" + v.name + "\n";
  }
  if (json) out += "\n]\n";
  // The whole list goes out in one write, after it is built.
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

Command AddVoices(CLI::App& app) {
  // Held in a shared_ptr so the flag that add_flag binds outlives this function until the run
  // lambda reads it.
  auto json = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand(
      "voices", kelvora::Tr("List the voices as the window shows them: index, id, language, description"));
  sub->add_flag("--json", *json, kelvora::Tr("Print the list as JSON"));
  // Not stoppable: no interrupt handler is installed for listing.
  return {sub, [json] { ListVoices(*json); }, false};
}

}  // namespace cli
