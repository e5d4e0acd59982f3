// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What several subcommands share: the speech and file options, reading
// numbers and texts, and naming the option a bad value came in.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "Files.h"
#include "I18n.h"
#include "Speech.h"
#include "Text.h"

namespace cli {

// Every subcommand's words come from the catalogue.
using kelvora::Format;
using kelvora::Tr;

struct SpeechOptions {
  std::string voice, rate = "0", volume = "100", format = "16k16", loudness, channels = "1";
  bool textgrid = false;
  const CLI::Option* loudnessGiven = nullptr;  // an empty value is a value too
};

// --voice, --rate, --volume; with `files`, --format, --channels, --loudness
// and --textgrid too.
void AddSpeechOptions(CLI::App& sub, SpeechOptions& o, bool files);
// A subcommand that speaks into files, with the speech and file options.
CLI::App* AddFileCommand(CLI::App& app, const std::string& name, const std::string& description, SpeechOptions& o);
// An option whose value the help shows as `typeName`.
template <typename T>
CLI::Option* AddValue(CLI::App& sub, const std::string& names, T& into, const std::string& help,
                      const std::string& typeName) {
  return sub.add_option(names, into, help)->type_name(typeName);
}

// Every option of every subcommand that takes a value refuses an empty one.
void RefuseEmptyValues(CLI::App& app);
// An input error: "option: why".
[[noreturn]] void BadValue(const std::string& option, const std::string& why);
// Runs `parse`, prefixing an input error it throws with the option's name.
std::int64_t IntegerOption(const std::string& option, const std::string& value, std::int64_t lo, std::int64_t hi);
double NumberOption(const std::string& option, const std::string& value, double lo, double hi);

render::Speech SpeechOf(const SpeechOptions& o);
render::FileSettings FileSettingsOf(const SpeechOptions& o);

// A folder that must exist, found before any file is written, and as the
// user's mistake, not the disk's. Empty: the working directory.
void RequireFolder(const std::string& option, const std::string& folder);
// An output that may be written: nothing under its name yet, a regular file,
// or a link to one or to nothing (files::ReplaceProblem). Anything else is
// the user's mistake, told before any work is done.
void RequireReplaceable(const std::string& option, const std::string& path);

// The words given joined by spaces, or standard input read by the
// text-file rule when there are none or only "-".
std::string TextOf(const std::vector<std::string>& words);
// Standard input's lines (text::ReadStandardInput); Ctrl-C or SIGTERM while
// it waits ends it with kelvora::Stopped.
text::TStringList StdinLines();

}  // namespace cli
