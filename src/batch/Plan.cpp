// SPDX-License-Identifier: GPL-3.0-or-later
#include "Plan.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>

#include "Error.h"
#include "Names.h"

namespace batch {

BatchPlan PlanBatch(text::TStringList lines, const std::string& listFile, const std::string& outDir, bool textgrids) {
  BatchPlan plan{outDir, {}};
  const BatchNames names(listFile, outDir, textgrids ? std::vector<std::string>{".wav", ".TextGrid"}
                                                     : std::vector<std::string>{".wav"});
  std::string refused;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsBlankBatchLine(lines[i])) continue;
    std::string name = FileNameOf(lines[i]);
    if (const auto problem = names.Problem(name)) {
      refused += "\n" + LineRef(i + 1, lines[i]) + " " + *problem;
      continue;
    }
    plan.items.push_back({i + 1, std::move(lines[i]), std::move(name)});
  }
  if (!refused.empty())
    throw kelvora::InputError("Строки списка не могут быть именами файлов, ничего не записано:" + refused);
  // Keep the last line of each name, by sorting indices, which costs far
  // less memory than a set of the names.
  std::vector<std::uint32_t> order(plan.items.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return plan.items[a].name < plan.items[b].name; });
  std::vector<bool> drop(plan.items.size(), false);
  for (std::size_t k = 0; k + 1 < order.size(); ++k)
    if (plan.items[order[k]].name == plan.items[order[k + 1]].name) drop[order[k]] = true;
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
