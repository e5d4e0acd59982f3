// SPDX-License-Identifier: GPL-3.0-or-later
#include "Options.h"

#include <charconv>
#include <filesystem>

#include "AtomicFile.h"
#include "Error.h"
#include "Registry.h"
#include "Signals.h"
#include "Text.h"
#include "TextFile.h"

namespace cli {

// With files false, only voice, rate and volume are added.
void AddSpeechOptions(CLI::App& sub, SpeechOptions& o, bool files) {
  sub.add_option("--voice", o.voice,
                 Tr("Voice by index or id, as `kelvora-cli voices` lists them (default: the window's start-up voice)"))
      ->type_name("INDEX|ID");
  sub.add_option("--rate", o.rate, Tr("Rate -10..10; rate r speaks at 3^(r/10) times normal speed"))
      ->type_name("R")
      ->capture_default_str();
  sub.add_option("--volume", o.volume, Tr("Volume 0..100"))->type_name("V")->capture_default_str();
  if (!files) return;
  std::string formats;
  // The format names are joined by single spaces for the help text.
  for (const speech::AudioFormat& f : speech::kAudioFormats) formats += (formats.empty() ? "" : " ") + std::string(f.name);
  sub.add_option("--format", o.format, Format(Tr("{1}, or the window's code 18 16 14 12 10 8 6 4"), formats))
      ->type_name("F")
      ->capture_default_str();
  sub.add_option("--channels", o.channels, Tr("1, or 2 for the same sound on both"))
      ->type_name("N")
      ->capture_default_str();
  // The option object is kept so that FileSettingsOf can ask whether --loudness was given at all,
  // through count().
  o.loudnessGiven =
      sub.add_option("--loudness", o.loudness, Tr("Bring every file to this loudness in LUFS (peak at most -1 dBFS)"))
          ->type_name("LUFS");
  sub.add_flag("--textgrid", o.textgrid,
               Tr("Beside each WAV a Praat TextGrid: words, syllables, phones and stress, timed by the synthesizer"));
}

CLI::App* AddFileCommand(CLI::App& app, const std::string& name, const std::string& description, SpeechOptions& o) {
  CLI::App* sub = app.add_subcommand(name, description);
  AddSpeechOptions(*sub, o, true);
  return sub;
}

void RefuseEmptyValues(CLI::App& app) {
  // Most options read an empty value as "not given": --manifest "" would
  // write no table and say nothing.
  const CLI::Validator given(
      [](const std::string& value) { return value.empty() ? std::string(Tr("an empty value is not allowed")) : ""; },
      "", "");
  // Flags have a minimum type size of 0, so only options that take a value get the check.
  // Subcommands added after this call are not covered.
  for (CLI::App* sub : app.get_subcommands({}))
    for (CLI::Option* option : sub->get_options())
      if (!option->get_positional() && option->get_type_size_min() > 0) option->check(given);
}

void BadValue(const std::string& option, const std::string& why) { throw kelvora::InputError(option + ": " + why); }

namespace {

// The core's input errors, with the option they came in.
template <typename F>
auto Named(const std::string& option, F&& f) {
  // The return type is whatever f returns. Only input faults get the option name in front; any
  // other error passes through unchanged.
  try {
    return f();
  } catch (const kelvora::Error& e) {
    if (e.fault() != kelvora::Fault::Input) throw;
    BadValue(option, e.what());
  }
}

}  // namespace

std::int64_t IntegerOption(const std::string& option, const std::string& value, std::int64_t lo, std::int64_t hi) {
  return Named(option, [&] { return text::ParseInteger(value, lo, hi); });
}

double NumberOption(const std::string& option, const std::string& value, double lo, double hi) {
  double v = 0;
  // from_chars must consume the whole string, so "1.5x" and " 1" are refused. An empty value would
  // parse nothing, and is refused explicitly.
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty())
    BadValue(option, Format(Tr("{1} is not a number"), kelvora::Quote(value)));
  // Written as a negation so that a NaN, for which every comparison is false, is also refused. The
  // bounds are printed as integers, for example "from -70 to 0".
  if (!(v >= lo && v <= hi))
    BadValue(option, Format(Tr("the number {1} is out of range (from {2} to {3})"), value, static_cast<int>(lo),
                            static_cast<int>(hi)));
  return v;
}

namespace {

std::string VoiceId(const std::string& wanted) {
  const engines::Registry& registry = engines::Registry::Get();
  const auto& voices = registry.Voices();
  if (wanted.empty()) return registry.StartupVoice().id;
  // A value made only of digits is always taken as an index. An id made only of digits can
  // therefore never be chosen by id.
  if (wanted.find_first_not_of("0123456789") == std::string::npos)
    return voices[static_cast<std::size_t>(IntegerOption("--voice", wanted, 0, static_cast<std::int64_t>(voices.size()) - 1))].id;
  if (registry.Find(wanted)) return wanted;
  BadValue("--voice", Format(Tr("no voice {1}; kelvora-cli voices lists them"), kelvora::Quote(wanted)));
}

}  // namespace

render::Speech SpeechOf(const SpeechOptions& o) {
  render::Speech s;
  // The value is parsed over the full int range, and render::CheckedRate applies the real limits.
  // Its input error then gets the "--rate" prefix from Named.
  s.rate = Named("--rate", [&] { return render::CheckedRate(text::ParseInteger(o.rate, INT32_MIN, INT32_MAX)); });
  s.volume = Named("--volume", [&] { return render::CheckedVolume(text::ParseInteger(o.volume, INT32_MIN, INT32_MAX)); });
  s.voiceId = VoiceId(o.voice);
  return s;
}

render::FileSettings FileSettingsOf(const SpeechOptions& o) {
  render::FileSettings s;
  s.format = Named("--format", [&] { return speech::FormatNamed(o.format); });
  s.channels = static_cast<int>(IntegerOption("--channels", o.channels, 1, 2));
  s.textgrid = o.textgrid;
  // The value is read only when --loudness was actually given on the command line; otherwise
  // loudnessLufs is left as it is.
  if (o.loudnessGiven && o.loudnessGiven->count() > 0) s.loudnessLufs = NumberOption("--loudness", o.loudness, -70, 0);
  // Silence has no loudness to bring anywhere; better said now than found in the manifest.
  if (s.loudnessLufs && Named("--volume", [&] { return text::ParseInteger(o.volume, INT32_MIN, INT32_MAX); }) == 0)
    BadValue("--loudness", Tr("with --volume 0 the speech is silent, there is no loudness to level"));
  return s;
}

void RequireFolder(const std::string& option, const std::string& folder) {
  // An empty folder means the working directory, which always exists.
  if (folder.empty()) return;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  // Something at the name that is not a directory is told apart from nothing at all. If exists
  // fails with an error, the report is "does not exist".
  if (std::filesystem::exists(folder, ec)) BadValue(option, Format(Tr("{1} is not a folder"), kelvora::Quote(folder)));
  BadValue(option, Format(Tr("the folder {1} does not exist"), kelvora::Quote(folder)));
}

void RequireReplaceable(const std::string& option, const std::string& path) {
  if (const auto problem = files::ReplaceProblem(path)) BadValue(option, *problem);
}

text::TStringList StdinLines() { return text::ReadStandardInput(stopRequested); }

std::string TextOf(const std::vector<std::string>& words) {
  std::string joined;
  // No words, or exactly one "-", reads standard input and joins its lines with newlines. A "-"
  // among other words is spoken literally.
  if (words.empty() || (words.size() == 1 && words[0] == "-")) {
    for (const std::string& line : StdinLines()) joined += (joined.empty() ? "" : "\n") + line;
    return joined;
  }
  // ["hello", "world"] becomes "hello world".
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

}  // namespace cli
