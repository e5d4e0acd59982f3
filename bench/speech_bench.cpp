// SPDX-License-Identifier: GPL-3.0-or-later
// The speech layer against eSpeak NG on its own, each pair of runs alternated:
// (a) 1,000 words each into its own WAV file, against raw synthesis;
// (b) time from Speak to the first samples the audio server accepts;
// (c) the cost of rate -10 per second of audio, against rate 0.

#include <cstdio>
#include <filesystem>

#include "BenchSupport.h"
#include "Files.h"
#include "PulseServer.h"
#include "PulseSink.h"
#include "Registry.h"
#include "Wav.h"

namespace {

constexpr int kPairs = 9;

const std::atomic<bool> kGoOn{false};

// Notes when the server took the first samples, then stops the speech.
class FirstSamples final : public speech::AudioSink {
 public:
  explicit FirstSamples(speech::AudioSink& inner) : inner_(inner) {}
  void Begin(int rate, double speed) override { inner_.Begin(rate, speed); }
  bool Write(std::span<const float> s) override {
    inner_.Write(s);
    at = std::chrono::steady_clock::now();
    return false;
  }
  void Finish() override {}
  std::chrono::steady_clock::time_point at;

 private:
  speech::AudioSink& inner_;
};

// The same steps as render::Say, timed to the first accepted samples:
// median and range over `runs`.
std::vector<double> MillisecondsToFirstSamples(const std::string& text, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const speech::Voicing voicing = render::VoicingOf({engines::Registry::Get().StartupVoice().id, -4, 100});
    speech::PulseSink speakers(voicing.engine->SampleRate());
    FirstSamples first(speakers);
    speech::Speak(voicing, {text}, first, kGoOn);
    ms.push_back(std::chrono::duration<double, std::milli>(first.at - t0).count());
  }
  return ms;
}

std::string Range(const std::vector<double>& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.2f ms (%.2f-%.2f)", bench::Median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return buf;
}

}  // namespace

int main() {
  std::printf("before: %s\n", bench::Load().c_str());
  const auto words = bench::Words(1000);
  const std::string dir = std::filesystem::temp_directory_path() / "kelvora-bench-wav";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  render::Speech speech{engines::Registry::Get().StartupVoice().id, 0, 100};
  int run = 0;
  // Warm both paths once: the first run pays for loading the voice and the disk cache.
  const auto layer = [&] {
    // New files each run: overwriting makes ext4 flush each file as it is closed.
    const std::string runDir = dir + "/" + std::to_string(run++);
    std::filesystem::create_directories(runDir);
    const double s = bench::Seconds([&] {
      for (const std::string& w : words) render::RenderFile(w, runDir + "/" + w + ".wav", speech, {}, kGoOn);
    });
    std::filesystem::remove_all(runDir);
    return s;
  };
  const auto raw = [&] { return bench::RawSynthesisSeconds(words); };
  layer();
  raw();
  const bench::Ratios files = bench::Alternate(kPairs, layer, raw);

  // Seconds of work per second of audio for a long text at `rate`.
  std::string text;
  for (std::size_t i = 0; i < 300; ++i) text += words[i] + (i % 12 == 11 ? ". " : " ");
  // Both the time it takes and the processor time of both threads.
  double cpu = 0;
  const auto costPerSecond = [&](int rate) {
    speech.rate = rate;
    const std::string path = dir + "/rate.wav";
    double s = 0;
    cpu = bench::CpuSeconds([&] { s = bench::Seconds([&] { render::RenderFile(text, path, speech, {}, kGoOn); }); });
    const double audio = testsupport::ReadWav(path).Seconds();
    cpu /= audio;
    return s / audio;
  };
  costPerSecond(-10);
  std::vector<double> cpuSlow, cpuNormal;
  const bench::Ratios slow = bench::Alternate(kPairs, [&] {
    const double s = costPerSecond(-10);
    cpuSlow.push_back(cpu);
    return s;
  }, [&] {
    const double s = costPerSecond(0);
    cpuNormal.push_back(cpu);
    return s;
  });
  std::vector<double> cpuRatios;
  for (std::size_t i = 0; i < cpuSlow.size(); ++i) cpuRatios.push_back(cpuSlow[i] / cpuNormal[i]);
  std::filesystem::remove_all(dir);

  testsupport::PulseServer server;
  server.Start();
  std::string longText;
  for (std::size_t i = 0; i < 200; ++i) longText += words[i] + (i % 12 == 11 ? ". " : " ");
  const auto one = MillisecondsToFirstSamples(words[0], 20);
  const auto many = MillisecondsToFirstSamples(longText, 20);

  std::printf("(a) 1000 words into WAV files, layer against raw eSpeak NG: %s (goal <= 1.15)\n",
              files.Text().c_str());
  std::printf("(b) Speak to first samples at the server, median (min-max) of 20: 1 word %s, 200 words %s "
              "(goal <= 5 ms each)\n",
              Range(one).c_str(), Range(many).c_str());
  std::printf("(c) rate -10 against rate 0, work per second of audio (300 words into a WAV file): %s "
              "(goal <= 1.5)\n",
              slow.Text().c_str());
  std::printf("    processor time of both threads: ratio %.2f (%.2f-%.2f); rate 0 %.2f ms, rate -10 %.2f ms per "
              "second of audio\n",
              bench::Median(cpuRatios), *std::min_element(cpuRatios.begin(), cpuRatios.end()),
              *std::max_element(cpuRatios.begin(), cpuRatios.end()), 1e3 * bench::Median(cpuNormal),
              1e3 * bench::Median(cpuSlow));
  std::printf("after: %s\n", bench::Load().c_str());
  return 0;
}
