// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli batch: one WAV file per line of a list, in worker processes.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "Commands.h"
#include "Error.h"
#include "Options.h"
#include "Progress.h"
#include "Signals.h"
#include "TextFile.h"
#include "Workers.h"

namespace cli {
namespace {

// The options as typed. jobs stays a string so that an empty one can mean "not given" and fall
// back to the number of cores.
struct Args {
  SpeechOptions speech;
  std::string list, outDir, manifest, jobs;
  bool quiet = false;
};

// A slip of the tab key must not write the table over the list or over a
// file of the batch itself.
void RequireManifestApart(const std::string& manifest, const std::string& list, const batch::BatchPlan& plan,
                          bool textgrids) {
  namespace fs = std::filesystem;
  // With an error code, fs::equivalent returns false when either path does not exist yet, so a new
  // table file never trips this check.
  std::error_code ec;
  if (!list.empty() && fs::equivalent(list, manifest, ec))
    BadValue("--manifest",
             Format(Tr("{1} is the list itself; the table would be written over it"), kelvora::Quote(manifest)));
  // Both paths are made canonical before they are compared. If either step fails, the name checks
  // are skipped rather than refusing the run.
  const fs::path table = fs::weakly_canonical(manifest, ec);
  if (ec || table.parent_path() != fs::weakly_canonical(plan.outDir, ec) || ec) return;
  for (const batch::BatchItem& item : plan.items) {
    // Items are written as name + ".wav" in outDir. An item "hello" with a table at
    // outDir/hello.wav would put the table and the sound in one file.
    if (table.filename() == fs::path(item.name + ".wav"))
      BadValue("--manifest", Format(Tr("{1} is the file of line {2}; the table and the sound cannot be one file"),
                                    kelvora::Quote(manifest), item.lineNumber));
    if (textgrids && table.filename() == fs::path(item.name + ".TextGrid"))
      BadValue("--manifest", Format(Tr("{1} is the TextGrid of line {2}; the table would be written over it"),
                                    kelvora::Quote(manifest), item.lineNumber));
  }
}

// Ctrl-C in a batch says how far it got, as the window does.
class StoppedAfter : public kelvora::Stopped {
 public:
  // The message is built here, once, because what() must return a pointer that lives as long as
  // the object.
  StoppedAfter(std::size_t done, std::size_t total)
      : message_(Format(Tr("Stopped: written {1} of {2}"), done, total)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

void RunList(const Args& a) {
  const bool fromStdin = a.list == "-";
  // With the list read from standard input there is no list folder to fall back on.
  if (fromStdin && a.outDir.empty()) BadValue("--out-dir", Tr("is required when the list is read from standard input"));
  batch::BatchOptions options;
  // hardware_concurrency may return 0 when it cannot tell, so at least one job is kept.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // At most 256 jobs are accepted here. RunBatch also lowers the count to the number of items.
  options.jobs = a.jobs.empty() ? cores : static_cast<unsigned>(IntegerOption("--jobs", a.jobs, 1, 256));
  options.manifestPath = a.manifest;
  // For a bare "list.txt" the parent path is empty. RequireFolder accepts that, and the plan gets
  // "." (the working directory).
  const std::string outDir = !a.outDir.empty() ? a.outDir : std::filesystem::path(a.list).parent_path().string();
  RequireFolder("--out-dir", outDir);
  if (!a.manifest.empty()) {
    RequireFolder("--manifest", std::filesystem::path(a.manifest).parent_path().string());
    RequireReplaceable("--manifest", a.manifest);
  }

  std::error_code ec;
  // A missing list is reported as the user's input error before any attempt to load it.
  if (!fromStdin && !std::filesystem::exists(a.list, ec))
    throw kelvora::InputError(Format(Tr("The list {1} was not found"), kelvora::Quote(a.list)));
  text::TStringList lines;
  if (fromStdin)
    lines = StdinLines();
  else
    text::LoadFromFile(lines, a.list);
  const batch::BatchPlan plan =
      batch::PlanBatch(std::move(lines), fromStdin ? "" : a.list, outDir.empty() ? "." : outDir, a.speech.textgrid);
  // An empty list path skips the list-equivalence check, since standard input has no name to
  // compare.
  if (!a.manifest.empty()) RequireManifestApart(a.manifest, fromStdin ? "" : a.list, plan, a.speech.textgrid);
  options.speech = SpeechOf(a.speech);
  options.settings = FileSettingsOf(a.speech);
  // Measuring is turned on exactly when a manifest was asked for.
  options.settings.measure = !a.manifest.empty();

  ProgressBar bar(!a.quiet && isatty(STDERR_FILENO));
  std::size_t finished = 0;
  try {
    batch::RunBatch(
        plan, options,
        [&](std::size_t done, std::size_t total) {
          // Kept so that a stop can report how many files were written when it came.
          finished = done;
          bar.Update(done, total);
        },
        stopRequested);
  } catch (const kelvora::Stopped&) {
    // StoppedAfter derives from kelvora::Stopped, so callers still see a stop, now carrying the
    // count.
    throw StoppedAfter(finished, plan.items.size());
  }
}

}  // namespace

Command AddBatch(CLI::App& app) {
  // Shared because the run closure outlives this function, and CLI11 writes the parsed values into
  // these fields.
  auto a = std::make_shared<Args>();
  CLI::App* sub = AddFileCommand(app, "batch", Tr("One WAV file per line of LIST, named after the line"), a->speech);
  AddValue(*sub, "LIST", a->list, Tr("Text file, one phrase a line; - reads standard input"), "")->required();
  AddValue(*sub, "--out-dir", a->outDir, Tr("Folder for the files (default: the list's folder)"), "DIR");
  AddValue(*sub, "--manifest", a->manifest, Tr("Write a table of the files: CSV, or JSON for a name ending in .json"),
           "FILE.csv|FILE.json");
  AddValue(*sub, "--jobs", a->jobs, Tr("Worker processes (default: the number of cores)"), "N");
  sub->add_flag("-q,--quiet", a->quiet, Tr("No progress bar"));
  return {sub, [a] { RunList(*a); }, true};
}

}  // namespace cli
