// SPDX-License-Identifier: GPL-3.0-or-later
#include "Plan.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "Error.h"
#include "Names.h"

namespace batch {
namespace {

// Refused lines named in the message; the rest are counted.
constexpr std::size_t kListedRefusals = 20;

}  // namespace

BatchPlan PlanBatch(text::TStringList lines, const std::string& listFile, const std::string& outDir, bool textgrids) {
  BatchPlan plan{outDir, {}};
  const BatchNames names(listFile, outDir, textgrids ? std::vector<std::string>{".wav", ".TextGrid"}
                                                     : std::vector<std::string>{".wav"});
  std::string refused;
  std::size_t refusals = 0;
  plan.items.reserve(lines.size());  // grown one by one, a million items would be moved some twenty times
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsBlankBatchLine(lines[i])) continue;
    std::string name = FileNameOf(lines[i]);
    if (const auto problem = names.Problem(name)) {
      // A list of a million bad lines would make a message of a hundred megabytes.
      if (++refusals <= kListedRefusals)
        refused +=
            "\n" + kelvora::Format(kelvora::Tr("{1} cannot be a file name: {2}"), LineRef(i + 1, lines[i]), *problem);
      continue;
    }
    plan.items.push_back({i + 1, std::move(lines[i]), std::move(name)});
  }
  if (refusals > kListedRefusals)
    refused += "\n" + kelvora::Format(kelvora::Tr("and {1} more lines"), refusals - kListedRefusals);
  // TRANSLATORS: {1} is the refused lines, each on a line of its own.
  if (!refused.empty())
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("Lines of the list cannot be file names, nothing was written:{1}"), refused));
  // Keep the last line of each name. The table holds item numbers, not
  // names: a few bytes a line, where a set of names would copy them all.
  std::size_t size = 16;
  while (size < 2 * plan.items.size()) size *= 2;
  constexpr std::uint32_t kFree = UINT32_MAX;
  std::vector<std::uint32_t> table(size, kFree);
  std::vector<bool> drop(plan.items.size(), false);
  const std::hash<std::string_view> hash;
  for (std::uint32_t i = 0; i < plan.items.size(); ++i) {
    const BatchItem& item = plan.items[i];
    std::size_t slot = hash(item.name) & (size - 1);
    while (table[slot] != kFree && plan.items[table[slot]].name != item.name) slot = (slot + 1) & (size - 1);
    if (table[slot] != kFree) {
      const BatchItem& before = plan.items[table[slot]];
      // Stress variants of one word are different stimuli: keeping the last
      // would lose the others without a word.
      if (before.text != item.text && ++refusals <= kListedRefusals)
        refused += "\n" + StressVariantsProblem(before.lineNumber, before.text, item.lineNumber, item.text);
      drop[table[slot]] = true;
    }
    table[slot] = i;
  }
  if (refusals > kListedRefusals)
    refused += "\n" + kelvora::Format(kelvora::Tr("and {1} more lines"), refusals - kListedRefusals);
  // TRANSLATORS: {1} is the pairs of lines, each on a line of its own.
  if (!refused.empty())
    throw kelvora::InputError(kelvora::Format(
        kelvora::Tr("Lines of the list would be written into one file, nothing was written:{1}"), refused));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < plan.items.size(); ++i)
    if (!drop[i]) {
      if (kept != i) plan.items[kept] = std::move(plan.items[i]);
      ++kept;
    }
  plan.items.resize(kept);
  return plan;
}

std::string FilePath(const BatchPlan& plan, const BatchItem& item) {
  return (std::filesystem::path(plan.outDir) / (item.name + ".wav")).string();
}

}  // namespace batch
