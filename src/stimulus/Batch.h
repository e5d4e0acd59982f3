// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A batch of lines into one WAV file each, shared out to worker processes
// (eSpeak NG is one engine per process). Line i always goes to worker
// i mod jobs, so the same list and options give the same files run after run.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Renderer.h"
#include "Text.h"

namespace stimulus {

struct BatchItem {
  std::size_t lineNumber;  // from 1, as in the list
  std::string text;        // also the file's name, with ".wav"
};

struct BatchPlan {
  std::string outDir;
  std::vector<BatchItem> items;
};

// Blank lines are skipped; of equal lines only the last is kept, since its
// rendering is what would remain. Every name is checked first by the batch
// line rules (render::BatchNameProblem; `listFile` is empty for a list read
// from standard input): if any line is refused, throws one input error
// listing each such line with its number and the reason.
BatchPlan PlanBatch(text::TStringList lines, const std::string& listFile, const std::string& outDir);

std::string FilePath(const BatchPlan& plan, const BatchItem& item);

struct BatchOptions {
  Settings settings;
  unsigned jobs = 1;
  std::string manifestPath;  // empty: none
};

// `progress(done, total)` runs in this process after each file. When `stop`
// turns true the workers drop the file they are on and kelvora::Stopped is
// thrown; files already written stay.
// A worker's failure stops the others and is rethrown here with its fault,
// naming the line and the file.
void RunBatch(const BatchPlan& plan, const BatchOptions& options,
              const std::function<void(std::size_t, std::size_t)>& progress, const std::atomic<bool>& stop);

}  // namespace stimulus
