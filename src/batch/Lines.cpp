// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lines.h"

#include <optional>
#include <unordered_map>

#include "Error.h"
#include "Names.h"

namespace batch {

void RenderLines(const text::TStringList& lines, const render::Speech& speech, const render::FileSettings& settings,
                 const LinesOptions& options, const std::atomic<bool>& stop) {
  render::FileQueue queue(speech, settings, stop);
  const LineNames names(options.listFile, options.outDir);
  // Each name's first line: stress variants of one word would be one file.
  std::unordered_map<std::string, std::size_t> firstOf;
  std::size_t i = 0;
  std::optional<std::string> refusal;
  try {
    for (; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (options.progress) options.progress(i + 1, lines.size());
      if (IsBlankBatchLine(line)) continue;
      const std::string name = FileNameOf(line);
      if (const auto problem = names.Problem(name)) {
        refusal = kelvora::Format(kelvora::Tr("{1} cannot be a file name: {2}. Processing stopped at this line"),
                                  LineRef(i + 1, line), *problem);
        break;
      }
      if (const auto [first, fresh] = firstOf.try_emplace(name, i); !fresh && lines[first->second] != line) {
        refusal = kelvora::Format(kelvora::Tr("{1}. Processing stopped at this line"),
                                  StressVariantsProblem(first->second + 1, lines[first->second], i + 1, line));
        break;
      }
      try {
        queue.Add(i, line, (options.outDir / (name + ".wav")).string());
      } catch (const kelvora::Stopped&) {
        queue.Wait();  // the lines before the stopped one are written
        throw;
      }
    }
    queue.Wait();  // before a refusal too: a file before it that failed is told first
  } catch (const kelvora::Stopped&) {
    throw;
  } catch (const std::exception& e) {
    // Every file's failure carries its line; anything else is the line at hand's.
    const std::size_t failed = queue.FailedItem().value_or(i);
    if (failed >= lines.size()) throw;
    const auto* error = dynamic_cast<const kelvora::Error*>(&e);
    throw kelvora::Error(error ? error->fault() : kelvora::Fault::World,
                         kelvora::Format(kelvora::Tr("{1}: {2}. Processing stopped at this line"),
                                         LineRef(failed + 1, lines[failed]), e.what()));
  }
  if (refusal) throw kelvora::InputError(*refusal);
}

}  // namespace batch
