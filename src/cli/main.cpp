// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli: the speech, rendering and pseudo-word parts of Kelvora for
// scripts. Parses, calls the core, and turns errors into exit statuses: 2 for
// the user's input, 1 for the world, 130 when stopped.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Batch.h"
#include "Error.h"
#include "FileFormat.h"
#include "Lexicon.h"
#include "Progress.h"
#include "Renderer.h"
#include "Speaking.h"
#include "SpeechLib_TLB.h"
#include "Text.h"
#include "TextFile.h"
#include "Version.h"
#include "WordGen.h"

namespace {

constexpr int kDone = 0, kWorldFailed = 1, kBadInput = 2, kStopped = 130;

// What Ctrl-C stops: a batch through this flag, a text through its voice.
std::atomic<bool> stopRequested{false};
std::atomic<SpeechLib::TSpVoice*> activeVoice{nullptr};
std::atomic<stimulus::Renderer*> activeRenderer{nullptr};
extern "C" void OnInterrupt(int) {
  stopRequested = true;
  if (SpeechLib::TSpVoice* v = activeVoice.load()) v->Stop();
  if (stimulus::Renderer* r = activeRenderer.load()) r->Stop();
}

void CatchInterrupt() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

// Points the signal handler at `target` while it lives.
template <typename T>
class Interruptible {
 public:
  Interruptible(std::atomic<T*>& slot, T& target) : slot_(slot) {
    slot_ = &target;
    if (stopRequested) target.Stop();
  }
  ~Interruptible() { slot_ = nullptr; }
  Interruptible(const Interruptible&) = delete;
  Interruptible& operator=(const Interruptible&) = delete;

 private:
  std::atomic<T*>& slot_;
};

struct SpeechOptions {
  std::string voice, rate = "0", volume = "100", format = "16k16", loudness;
};

void AddSpeechOptions(CLI::App& sub, SpeechOptions& o, bool withLoudness) {
  sub.add_option("--voice", o.voice, "Voice by index or id, as `kelvora-cli voices` lists them (default: the window's start-up voice)")
      ->type_name("INDEX|ID");
  sub.add_option("--rate", o.rate, "Rate -10..10; rate r speaks at 3^(r/10) times normal speed")
      ->type_name("R")
      ->capture_default_str();
  sub.add_option("--volume", o.volume, "Volume 0..100")->type_name("V")->capture_default_str();
  if (!withLoudness) return;
  sub.add_option("--format", o.format, "16k16 16k8 12k16 12k8 11k16 11k8 8k16 8k8, or the window's code 18 16 14 12 10 8 6 4")
      ->type_name("F")
      ->capture_default_str();
  sub.add_option("--loudness", o.loudness, "Bring every file to this loudness in LUFS (peak at most -1 dBFS)")->type_name("LUFS");
}

[[noreturn]] void BadValue(const std::string& option, const std::string& why) {
  throw kelvora::InputError(option + ": " + why);
}

long IntOption(const std::string& option, const std::string& value, long lo, long hi) {
  long v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty())
    BadValue(option, "значение " + kelvora::Quote(value) + " не целое число");
  if (v < lo || v > hi)
    BadValue(option, "значение " + value + " вне допустимого диапазона (от " + std::to_string(lo) + " до " +
                         std::to_string(hi) + ")");
  return v;
}

double NumberOption(const std::string& option, const std::string& value, double lo, double hi) {
  double v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty())
    BadValue(option, "значение " + kelvora::Quote(value) + " не число");
  if (!(v >= lo && v <= hi))
    BadValue(option, "значение " + value + " вне допустимого диапазона (от " + std::to_string(static_cast<int>(lo)) +
                         " до " + std::to_string(static_cast<int>(hi)) + ")");
  return v;
}

SpeechLib::ISpeechObjectToken FindVoice(const std::string& wanted) {
  SpeechLib::TSpVoice voice;
  const SpeechLib::ISpeechObjectTokens voices = voice.GetVoices();
  if (voices.Count() == 0) throw kelvora::WorldError("Не установлено ни одного голоса: произносить текст нечем");
  if (wanted.empty()) return voices.Item(speaking::StartupVoiceIndex(static_cast<int>(voices.Count())));
  if (wanted.find_first_not_of("0123456789") == std::string::npos) {
    const long i = IntOption("--voice", wanted, 0, voices.Count() - 1);
    return voices.Item(i);
  }
  for (long i = 0; i < voices.Count(); ++i)
    if (voices.Item(i).Id() == wanted) return voices.Item(i);
  BadValue("--voice", "нет голоса " + kelvora::Quote(wanted) + "; список голосов: kelvora-cli voices");
}

stimulus::Settings MakeSettings(const SpeechOptions& o) {
  stimulus::Settings s;
  s.rate = IntOption("--rate", o.rate, -10, 10);
  s.volume = IntOption("--volume", o.volume, 0, 100);
  s.format = stimulus::FindFileFormat(o.format);
  if (!o.loudness.empty()) s.loudnessLufs = NumberOption("--loudness", o.loudness, -70, 0);
  // Silence has no loudness to bring anywhere; better said now than found in the manifest.
  if (!o.loudness.empty() && s.volume == 0)
    BadValue("--loudness", "при --volume 0 речь беззвучна, выровнять громкость нельзя");
  s.voice = FindVoice(o.voice);
  return s;
}

std::string ReadStdin() {
  std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (std::cin.bad()) throw kelvora::WorldError("Не удалось прочитать стандартный ввод");
  return bytes;
}

// The words given, or standard input read by the text-file rule.
std::string TextOf(const std::vector<std::string>& words) {
  if (words.empty() || (words.size() == 1 && words[0] == "-")) {
    std::string joined;
    for (const std::string& line : text::SplitLines(ReadStdin())) joined += (joined.empty() ? "" : "\n") + line;
    return joined;
  }
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + '"';
}

void Voices(bool json) {
  SpeechLib::TSpVoice voice;
  const SpeechLib::ISpeechObjectTokens voices = voice.GetVoices();
  std::string out = json ? "[" : "";
  for (long i = 0; i < voices.Count(); ++i) {
    const SpeechLib::ISpeechObjectToken t = voices.Item(i);
    const std::string description = text::Utf16ToUtf8(t.GetDescription());
    if (json)
      out += std::string(i ? "," : "") + "\n  {\"index\": " + std::to_string(i) + ", \"id\": " + JsonString(t.Id()) +
             ", \"language\": " + JsonString(t.Language()) + ", \"description\": " + JsonString(description) + "}";
    else
      out += std::to_string(i) + "\t" + t.Id() + "\t" + t.Language() + "\t" + description + "\n";
  }
  if (json) out += "\n]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void Say(const SpeechOptions& o, const std::vector<std::string>& words) {
  const stimulus::Settings s = MakeSettings(o);
  const std::string text = TextOf(words);
  SpeechLib::TSpVoice voice;
  voice.Voice(s.voice);
  voice.Rate(s.rate);
  voice.Volume(s.volume);
  const Interruptible<SpeechLib::TSpVoice> interruptible(activeVoice, voice);
  speaking::SpeakText(voice, text);
}

// Found before any file is written, and as the user's mistake, not the disk's.
void RequireFolder(const std::string& option, const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  if (std::filesystem::exists(folder, ec)) BadValue(option, kelvora::Quote(folder) + " не папка");
  BadValue(option, "папка " + kelvora::Quote(folder) + " не существует");
}

// Ctrl-C in a batch says how far it got, as the window does.
class StoppedAfter : public kelvora::Stopped {
 public:
  StoppedAfter(std::size_t done, std::size_t total)
      : message_("Остановлено: записано " + std::to_string(done) + " из " + std::to_string(total)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

void Render(const SpeechOptions& o, const std::string& out, const std::vector<std::string>& words) {
  RequireFolder("--output", std::filesystem::path(out).parent_path().string());
  if (std::error_code ec; std::filesystem::is_directory(out, ec))
    BadValue("--output", kelvora::Quote(out) + " — папка, а нужен файл");
  const stimulus::Settings s = MakeSettings(o);
  const std::string text = TextOf(words);
  stimulus::Renderer renderer(s);
  const Interruptible<stimulus::Renderer> interruptible(activeRenderer, renderer);
  renderer.Render(text, out, false);
}

// A slip of the tab key must not write the table over the list or over a
// file of the batch itself.
void RequireManifestApart(const std::string& manifest, const std::string& list, const stimulus::BatchPlan& plan) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!list.empty() && fs::equivalent(list, manifest, ec))
    BadValue("--manifest", kelvora::Quote(manifest) + " — это сам список; таблица записалась бы поверх него");
  const fs::path table = fs::weakly_canonical(manifest, ec);
  if (ec || table.parent_path() != fs::weakly_canonical(plan.outDir, ec) || ec) return;
  for (const stimulus::BatchItem& item : plan.items)
    if (table.filename() == fs::path(item.text + ".wav"))
      BadValue("--manifest", kelvora::Quote(manifest) + " — это файл строки " + std::to_string(item.lineNumber) +
                                 "; таблица и звук не могут быть одним файлом");
}

struct BatchArgs {
  std::string list, outDir, manifest, jobs;
  bool quiet = false;
};

void Batch(const SpeechOptions& o, const BatchArgs& a) {
  const bool fromStdin = a.list == "-";
  if (fromStdin && a.outDir.empty()) BadValue("--out-dir", "обязателен, когда список читается со стандартного ввода");
  stimulus::BatchOptions options;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  options.jobs = a.jobs.empty() ? cores : static_cast<unsigned>(IntOption("--jobs", a.jobs, 1, 256));
  options.manifestPath = a.manifest;
  const std::string outDir =
      !a.outDir.empty() ? a.outDir : std::filesystem::path(a.list).parent_path().string();
  RequireFolder("--out-dir", outDir);
  if (!a.manifest.empty()) RequireFolder("--manifest", std::filesystem::path(a.manifest).parent_path().string());
  std::error_code ec;

  if (!fromStdin && !std::filesystem::exists(a.list, ec))
    throw kelvora::InputError("Список " + kelvora::Quote(a.list) + " не найден");
  text::TStringList lines;
  if (fromStdin)
    lines = text::SplitLines(ReadStdin());
  else
    text::LoadFromFile(lines, a.list);
  const stimulus::BatchPlan plan =
      stimulus::PlanBatch(std::move(lines), fromStdin ? "" : a.list, outDir.empty() ? "." : outDir);
  if (!a.manifest.empty()) RequireManifestApart(a.manifest, fromStdin ? "" : a.list, plan);
  options.settings = MakeSettings(o);

  cli::ProgressBar bar(!a.quiet && isatty(STDERR_FILENO));
  std::size_t finished = 0;
  try {
    stimulus::RunBatch(
        plan, options,
        [&](std::size_t done, std::size_t total) {
          finished = done;
          bar.Update(done, total);
        },
        stopRequested);
  } catch (const kelvora::Stopped&) {
    throw StoppedAfter(finished, plan.items.size());
  }
}

struct WordArgs {
  std::string count, syllables = "5", seed, syllableFile;
  bool unique = false, allowReal = false;
};

std::vector<std::string> DictionaryFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("DICPATH"); env && *env) {
    std::string list = env;
    for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
      end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start));
    }
    return folders;
  }
  return {lexicon::kSystemDictionaries};
}

void Words(const WordArgs& a) {
  wordgen::WordRequest request;
  request.count = static_cast<std::uint64_t>(IntOption("-n", a.count, 0, 100000000));
  request.syllables = static_cast<int>(IntOption("-s", a.syllables, 1, wordgen::kMaxSyllables));
  request.seed = a.seed.empty() ? std::random_device{}()
                                : static_cast<std::uint32_t>(IntOption("--seed", a.seed, 0, 4294967295L));
  request.unique = a.unique;
  if (!a.syllableFile.empty()) {
    text::LoadFromFile(request.syllableList, a.syllableFile);
    std::erase_if(request.syllableList, [](const std::string& s) { return s.empty(); });
    if (request.syllableList.empty())
      BadValue("--syllables-file", "в файле " + kelvora::Quote(a.syllableFile) + " нет ни одного слога");
  }
  std::optional<lexicon::Lexicon> lex;
  if (!a.allowReal) lex.emplace(DictionaryFolders());

  std::string out;
  const auto flush = [&out] {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
      throw kelvora::WorldError("Не удалось записать слова в стандартный вывод");
    out.clear();
  };
  wordgen::MakeWords(
      request, [&lex](const std::string& w) { return lex && lex->IsWord(w); },
      [&](const std::string& w) {
        out += w;
        out += '\n';
        if (out.size() >= 65536) flush();
      });
  flush();
  if (std::fflush(stdout) != 0) throw kelvora::WorldError("Не удалось записать слова в стандартный вывод");
}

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

int UsageError(const CLI::App& app, const std::string& message, int argc, char** argv) {
  std::string help = "kelvora-cli --help";
  for (int i = 1; i < argc; ++i)
    for (const CLI::App* sub : app.get_subcommands({}))
      if (help == "kelvora-cli --help" && sub->get_name() == argv[i]) help = "kelvora-cli " + sub->get_name() + " --help";
  std::fprintf(stderr, "kelvora-cli: ошибка в командной строке: %s\nПодробнее: %s\n", message.c_str(), help.c_str());
  return kBadInput;
}

int UsageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  std::string commands;
  for (const CLI::App* sub : app.get_subcommands({})) commands += (commands.empty() ? "" : ", ") + sub->get_name();
  return UsageError(app, UsageMessage(e.what(), argc > 1 ? argv[1] : "", commands), argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Kelvora from the command line: Russian speech, WAV files and pseudo-words", "kelvora-cli"};
  app.set_version_flag("--version", std::string("kelvora-cli ") + kelvora::kVersion);
  app.require_subcommand(1);
  app.allow_extras();
  const std::string statuses =
      "Exit status: 0 done, 1 the audio server, disk or engine failed, 2 bad usage or input, 130 stopped.\n";
  app.footer(statuses + "man kelvora-cli says the rest.");  // each subcommand inherits this

  bool json = false;
  CLI::App* voices = app.add_subcommand("voices", "List the voices as the window shows them: index, id, language, description");
  voices->add_flag("--json", json, "Print the list as JSON");

  SpeechOptions speech;
  std::vector<std::string> words;
  CLI::App* say = app.add_subcommand("say", "Speak TEXT (or standard input) on the default audio output");
  AddSpeechOptions(*say, speech, false);
  say->add_option("TEXT", words, "Text to speak; - or nothing reads standard input")->type_name("");

  std::string out;
  CLI::App* render = app.add_subcommand("render", "Speak TEXT (or standard input) into one WAV file");
  AddSpeechOptions(*render, speech, true);
  render->add_option("-o,--output", out, "The WAV file to write")->type_name("FILE.wav")->required();
  render->add_option("TEXT", words, "Text to speak; - or nothing reads standard input")->type_name("");

  BatchArgs batchArgs;
  CLI::App* batch = app.add_subcommand("batch", "One WAV file per line of LIST, named after the line");
  AddSpeechOptions(*batch, speech, true);
  batch->add_option("LIST", batchArgs.list, "Text file, one phrase a line; - reads standard input")->type_name("")->required();
  batch->add_option("--out-dir", batchArgs.outDir, "Folder for the files (default: the list's folder)")->type_name("DIR");
  batch->add_option("--manifest", batchArgs.manifest, "Write a CSV table of the files")->type_name("FILE.csv");
  batch->add_option("--jobs", batchArgs.jobs, "Worker processes (default: the number of cores)")->type_name("N");
  batch->add_flag("-q,--quiet", batchArgs.quiet, "No progress bar");

  WordArgs wordArgs;
  CLI::App* wordsCmd = app.add_subcommand("words", "Print pseudo-words made of Russian two-letter syllables, real Russian words left out");
  wordsCmd->add_option("-n,--count", wordArgs.count, "How many words")->type_name("COUNT")->required();
  wordsCmd->add_option("-s,--syllables", wordArgs.syllables, "Syllables per word")->type_name("SYLLABLES")->capture_default_str();
  wordsCmd->add_option("--seed", wordArgs.seed, "Seed 0..4294967295: the same words on every run")->type_name("N");
  wordsCmd->add_flag("--unique", wordArgs.unique, "No word twice");
  wordsCmd->add_option("--syllables-file", wordArgs.syllableFile, "Draw syllables from this file, one a line")->type_name("FILE");
  wordsCmd->add_flag("--allow-real-words", wordArgs.allowReal, "Keep words the Russian dictionary knows");

  app.footer(statuses + "SUBCOMMAND --help shows its options; man kelvora-cli says the rest.");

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
    return UsageError(app, "лишний аргумент или неизвестный параметр: " + listed, argc, argv);
  }

  // Words and voices end at once anyway; the rest stop cleanly.
  if (say->parsed() || render->parsed() || batch->parsed()) CatchInterrupt();
  try {
    if (voices->parsed()) Voices(json);
    else if (say->parsed()) Say(speech, words);
    else if (render->parsed()) Render(speech, out, words);
    else if (batch->parsed()) Batch(speech, batchArgs);
    else if (wordsCmd->parsed()) Words(wordArgs);
    if (std::fflush(stdout) != 0) throw kelvora::WorldError("Не удалось записать в стандартный вывод");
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
