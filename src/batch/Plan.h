// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole list checked before any file is written: kelvora-cli's batch.

#include <cstddef>
#include <string>
#include <vector>

#include "Text.h"

namespace batch {

struct BatchItem {
  std::size_t lineNumber;  // from 1, as in the list
  std::string text;        // as the list has it, stress marks and all
  std::string name;        // its file's, without ".wav" (FileNameOf)
};

struct BatchPlan {
  std::string outDir;
  std::vector<BatchItem> items;
};

// Blank lines are skipped; of lines that name one file only the last is
// kept, since its rendering is what would remain, and lines that differ only
// in their stress marks (one name, different speech) are refused, each pair
// named, as bad names are. Every name is checked first
// by the batch line rules (BatchNames; `listFile` is empty for a list read
// from standard input), for the TextGrid beside each WAV too with
// `textgrids`: if any line is refused, throws one input error listing such
// lines with their numbers and reasons (the first 20, and how many more).
BatchPlan PlanBatch(text::TStringList lines, const std::string& listFile, const std::string& outDir,
                    bool textgrids = false);

std::string FilePath(const BatchPlan& plan, const BatchItem& item);

}  // namespace batch
