// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list of lines, each spoken into a file named after it, in the list's
// order in one process: the window's batch (which runs it in a process of
// its own, Apart.h). Lines are checked as they come, so the files before a
// refused line are written.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>

#include "Files.h"
#include "Text.h"

namespace batch {

struct LinesOptions {
  std::filesystem::path outDir;    // line + ".wav" lands here; empty: the working directory
  std::filesystem::path listFile;  // the list the lines came from, never written over
  // Runs before line k (from 1) of n, blank lines included.
  std::function<void(std::size_t k, std::size_t n)> progress;
};

// Blank lines are skipped. Stops at the first line that is refused
// (BatchNameProblem) or fails, throwing a kelvora::Error of the same fault
// whose message begins "Строка k «line»"; files already written stay, and
// the failing line's file is not written. Throws kelvora::Stopped once
// `stop` turns true, the files of the lines before written.
void RenderLines(const text::TStringList& lines, const render::Speech& speech, const render::FileSettings& settings,
                 const LinesOptions& options, const std::atomic<bool>& stop);

}  // namespace batch
