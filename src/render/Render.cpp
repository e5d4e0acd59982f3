// SPDX-License-Identifier: GPL-3.0-or-later
#include "Render.h"

#include <optional>

#include "Error.h"
#include "Speaking.h"
#include "Text.h"
#include "WavQueue.h"

namespace render {
namespace {

// A render that does not reach its end leaves nothing under the file's name.
class DiscardOnExit {
 public:
  explicit DiscardOnExit(SpeechLib::TSpFileStream& out) : out_(out) {}
  DiscardOnExit(const DiscardOnExit&) = delete;
  DiscardOnExit& operator=(const DiscardOnExit&) = delete;
  ~DiscardOnExit() { out_.Discard(); }

 private:
  SpeechLib::TSpFileStream& out_;
};

}  // namespace

void RenderToFile(SpeechLib::TSpFileStream& out, SpeechLib::TSpVoice& voice,
                  const std::string& fileName, const std::function<void()>& speak) {
  out.Open(text::Utf8ToUtf16(fileName), SpeechLib::SSFMCreateForWrite, false);
  const DiscardOnExit guard(out);
  voice.AudioOutputStream(out.DefaultInterface());
  speak();
  out.Close();
}

void RenderBatch(const text::TStringList& lines, SpeechLib::TSpFileStream& out, SpeechLib::TSpVoice& voice,
                 const BatchOptions& options) {
  const std::string stopped = ". Обработка остановлена на этой строке";
  const auto where = [&](std::size_t i) { return "Строка " + std::to_string(i + 1) + " " + QuoteBatchLine(lines[i]); };
  SpeechLib::WavQueue queue(out.Format().Type());
  std::size_t i = 0;
  std::optional<std::string> refusal;
  try {
    for (; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (options.progress) options.progress(i + 1, lines.size());
      if (IsBlankBatchLine(line)) continue;
      if (const auto problem = BatchNameProblem(line, options.listFile, options.outDir)) {
        refusal = where(i) + " " + *problem + stopped;
        break;
      }
      try {
        queue.Add(voice, text::Utf8ToUtf16(line), (options.outDir / (line + ".wav")).string(), i);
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
    const std::size_t failed = queue.FailedTag().value_or(i);
    if (failed >= lines.size()) throw;
    const kelvora::Fault fault = [&] {
      if (const auto* error = dynamic_cast<const kelvora::Error*>(&e)) return error->fault();
      return kelvora::Fault::World;
    }();
    const std::string message = where(failed) + ": " + e.what() + stopped;
    if (dynamic_cast<const SpeechLib::ESpeechError*>(&e)) throw SpeechLib::ESpeechError(message, fault);
    throw kelvora::Error(fault, message);
  }
  if (refusal) throw kelvora::InputError(*refusal);
}

}  // namespace render
