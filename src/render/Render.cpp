// SPDX-License-Identifier: GPL-3.0-or-later
#include "Render.h"

#include "Error.h"
#include "Speaking.h"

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
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (options.progress) options.progress(i + 1, lines.size());
    if (IsBlankBatchLine(line)) continue;
    const std::string where = "Строка " + std::to_string(i + 1) + " " + QuoteBatchLine(line);
    const std::string stopped = ". Обработка остановлена на этой строке";
    if (const auto problem = BatchNameProblem(line, options.listFile, options.outDir))
      throw kelvora::InputError(where + " " + *problem + stopped);
    const std::string file = (options.outDir / (line + ".wav")).string();
    try {
      RenderToFile(out, voice, file, [&] { speaking::SpeakText(voice, line); });
    } catch (const SpeechLib::ESpeechError& e) {
      throw SpeechLib::ESpeechError(where + ": " + e.what() + stopped, e.fault());
    } catch (const kelvora::Error& e) {
      throw kelvora::Error(e.fault(), where + ": " + e.what() + stopped);
    } catch (const kelvora::Stopped&) {
      throw;
    } catch (const std::exception& e) {
      throw kelvora::WorldError(where + ": " + e.what() + stopped);
    }
  }
}

}  // namespace render
