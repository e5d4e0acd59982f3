// The speech layer against eSpeak NG on its own:
// (a) 1,000 words each into its own WAV file, against raw synthesis;
// (b) time from Speak to the first samples the audio server accepts.

#include <cstdio>
#include <filesystem>

#include "BenchSupport.h"
#include "Engine.h"
#include "PulseServer.h"
#include "PulseSink.h"
#include "RateScale.h"
#include "SpeechLib_TLB.h"
#include "Text.h"

namespace {

// Notes when the server took the first samples, then stops the speech.
class FirstSamples final : public SpeechLib::AudioSink {
 public:
  explicit FirstSamples(SpeechLib::AudioSink& inner) : inner_(inner) {}
  bool Write(std::span<const float> s) override {
    inner_.Write(s);
    at = std::chrono::steady_clock::now();
    return false;
  }
  void Finish() override {}
  std::chrono::steady_clock::time_point at;

 private:
  SpeechLib::AudioSink& inner_;
};

// The same steps as TSpVoice::Speak to the speakers, timed to the first accepted samples.
double MillisecondsToFirstSamples(const std::string& text, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    SpeechLib::Engine& engine = SpeechLib::Engine::Get();
    SpeechLib::PulseSink speakers(engine.SampleRate());
    FirstSamples first(speakers);
    engine.Synthesize(text, engine.Voices()[1]->id, SpeechLib::SpeedForRate(-4), 1.0f, first);
    best = std::min(best, std::chrono::duration<double, std::milli>(first.at - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const auto words = bench::Words(1000);

  const std::string dir = std::filesystem::temp_directory_path() / "kelvora-bench-wav";
  std::filesystem::create_directories(dir);
  SpeechLib::TSpVoice voice;
  voice.Voice(voice.GetVoices().Item(1));
  SpeechLib::TSpFileStream out;
  int run = 0;
  const double layer = bench::BestOf(5, [&] {
    // New files each run: overwriting makes ext4 flush each file as it is closed.
    const std::string runDir = dir + "/" + std::to_string(run++);
    std::filesystem::create_directories(runDir);
    for (const std::string& w : words) {
      out.Open(text::Utf8ToUtf16(runDir + "/" + w + ".wav"));
      voice.AudioOutputStream(out.DefaultInterface());
      voice.Speak(text::Utf8ToUtf16(w));
      out.Close();
    }
  });
  std::filesystem::remove_all(dir);

  testsupport::PulseServer server;
  server.Start();
  std::string longText;
  for (std::size_t i = 0; i < 200; ++i) longText += words[i] + (i % 12 == 11 ? ". " : " ");
  const double one = MillisecondsToFirstSamples(words[0], 20);
  const double many = MillisecondsToFirstSamples(longText, 20);

  const double raw = bench::RawSynthesisSeconds(words, 5);
  std::printf("(a) 1000 words into WAV files: layer %.3f s, raw eSpeak NG %.3f s, ratio %.2f (goal <= 1.5)\n",
              layer, raw, layer / raw);
  std::printf("(b) Speak to first samples at the server: 1 word %.2f ms, 200 words %.2f ms, ratio %.2f "
              "(goal <= 5 ms each, ratio <= 2)\n",
              one, many, many / one);
  return 0;
}
