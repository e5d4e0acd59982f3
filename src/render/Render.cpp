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

void RenderBatch(const text::TStringList& lines, SpeechLib::TSpFileStream& out,
                 SpeechLib::TSpVoice& voice,
                 const std::function<void(std::size_t, std::size_t)>& progress) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (progress) progress(i + 1, lines.size());
    if (!IsSafeBatchName(line))
      throw kelvora::InputError("Строка " + std::to_string(i + 1) + " " + kelvora::Quote(line) +
                               " не может быть именем файла: имя не должно содержать «/» и "
                               "не может быть «.» или «..». Обработка остановлена на этой строке");
    RenderToFile(out, voice, line + ".wav", [&] { speaking::SpeakText(voice, line); });
  }
}

}  // namespace render
