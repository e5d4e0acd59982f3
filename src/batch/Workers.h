// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A planned batch shared out to worker processes, each speaking its lines
// one after another (an engine is one per process). Line i always goes to
// worker i mod jobs, so the same list and options give the same files run
// after run.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "Files.h"
#include "Plan.h"

namespace batch {

struct BatchOptions {
  render::Speech speech;
  render::FileSettings settings;
  unsigned jobs = 1;
  std::string manifestPath;  // empty: none
};

// `progress(done, total)` runs in this process after each file. When `stop`
// turns true the workers drop the file they are on and kelvora::Stopped is
// thrown; files already written stay. A worker's failure stops the others
// and is rethrown here with its fault, naming the line and the file.
void RunBatch(const BatchPlan& plan, const BatchOptions& options,
              const std::function<void(std::size_t, std::size_t)>& progress, const std::atomic<bool>& stop);

}  // namespace batch
