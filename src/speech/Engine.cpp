// SPDX-License-Identifier: GPL-3.0-or-later
#include "Engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sonic.h>

#include <exception>
#include <future>
#include <mutex>
#include <set>

#include "SpeechError.h"
#include "Text.h"

namespace SpeechLib {
namespace {

constexpr int kChunkMs = 20;  // short chunks so the first sound leaves early
constexpr const char* kFemaleVariant = "+f3";

// The buffer starts zero-filled, so the text stays terminated even if the message call writes
// nothing into it.
std::string StatusText(espeak_ng_STATUS status) {
  char buf[512] = {};
  espeak_ng_GetStatusCodeMessage(status, buf, sizeof buf);
  return buf;
}

void Check(espeak_ng_STATUS status, const std::string& what) {
  if (status != ENS_OK) throw ESpeechError(what + ": " + StatusText(status));
}

// A null name becomes an empty string, and underscores become spaces, so "a_b" reads as "a b".
std::string Readable(const char* name) {
  std::string s(name ? name : "");
  for (char& c : s)
    if (c == '_') c = ' ';
  return s;
}

// `languages` is a list of (priority byte, name, NUL); the first is the main one.
std::string MainLanguage(const espeak_VOICE& v) { return v.languages ? v.languages + 1 : ""; }

// Matches "ru" and regional codes of the form "ru-…", but not a longer code that merely begins
// with the letters "ru".
bool IsRussian(const espeak_VOICE& v) {
  const std::string lang = MainLanguage(v);
  return lang == "ru" || lang.starts_with("ru-");
}

// Get and StartInBackground share this under one mutex. At most one of engine and a valid starting
// is in use once Get has run.
struct Instance {
  std::mutex mutex;
  std::unique_ptr<Engine> engine;
  std::future<std::unique_ptr<Engine>> starting;  // destroyed first: waits for the start
};

Instance& TheInstance() {
  static Instance instance;
  return instance;
}

// Passes each chunk the engine makes on to the sink, time-stretched if the rate
// asks for it. Exceptions must not cross the engine's C frames, so they wait
// here until the engine has returned.
class Pipeline {
 public:
  // The gain includes 1/32768, which turns 16-bit samples into floats near [-1, 1]: at gain 1,
  // 32767 becomes about 0.99997. A stretch within half a percent of 1 skips libsonic entirely.
  Pipeline(AudioSink& sink, int sampleRate, double stretch, float gain, const std::atomic<bool>* stop)
      : sink_(sink), gain_(gain / 32768.0f), stop_(stop) {
    if (stretch < 0.995 || stretch > 1.005) {
      sonic_ = sonicCreateStream(sampleRate, 1);
      if (!sonic_) throw ESpeechError("Не удалось создать поток изменения темпа (libsonic)");
      sonicSetSpeed(sonic_, static_cast<float>(stretch));
    }
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() {
    if (sonic_) sonicDestroyStream(sonic_);
  }

  // Runs once for each chunk the engine delivers. A false result makes the callback tell the
  // engine to abort, and after the first stop every later chunk is refused at once. A thrown
  // exception is kept for End, so it never unwinds through the engine's C code.
  bool Take(short* samples, int count) noexcept {
    if (stop_ && stop_->load()) stopped_ = true;
    if (stopped_) return false;
    try {
      if (!sonic_) {
        Emit(samples, count);
      } else {
        sonicWriteShortToStream(sonic_, samples, count);
        Drain();
      }
    } catch (...) {
      error_ = std::current_exception();
      stopped_ = true;
    }
    return !stopped_;
  }

  // True when the sink refused or `stop` was set, and not when an exception was stored; Synthesize
  // then counts the engine's stopped status as a normal end.
  bool StoppedBySink() const { return stopped_ && !error_; }

  // A stored failure is rethrown first, so it is never hidden. Otherwise the samples libsonic
  // still holds are flushed, but only when synthesis ran to its end.
  void End() {
    if (error_) std::rethrow_exception(error_);
    if (sonic_ && !stopped_) {
      sonicFlushStream(sonic_);
      Drain();
    }
  }

 private:
  // Reads stretched samples in blocks of up to 4096 until libsonic has none ready or the sink
  // refuses.
  void Drain() {
    int got = 0;
    while (!stopped_ && (got = sonicReadShortFromStream(sonic_, stretched_, kStretchBuf)) > 0)
      Emit(stretched_, got);
  }

  // floats_ keeps its capacity between chunks, so it grows only when a chunk is larger than any
  // before it.
  void Emit(const short* samples, int count) {
    floats_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) floats_[static_cast<std::size_t>(i)] = samples[i] * gain_;
    if (!sink_.Write(floats_)) stopped_ = true;
  }

  static constexpr int kStretchBuf = 4096;
  AudioSink& sink_;
  float gain_;
  const std::atomic<bool>* stop_;
  sonicStream sonic_ = nullptr;
  std::vector<float> floats_;
  short stretched_[kStretchBuf] = {};
  std::exception_ptr error_;
  bool stopped_ = false;
};

// The first event's user_data carries the Pipeline given to espeak_ng_Synthesize. Returning 1
// aborts synthesis and 0 continues, so a missing pipeline aborts and an empty chunk continues.
int OnSynth(short* wav, int count, espeak_EVENT* events) {
  auto* pipeline = events ? static_cast<Pipeline*>(events->user_data) : nullptr;
  if (!pipeline) return 1;
  if (!wav || count <= 0) return 0;
  return pipeline->Take(wav, count) ? 0 : 1;
}

}  // namespace

Engine& Engine::Get() {
  Instance& i = TheInstance();
  const std::lock_guard lock(i.mutex);
  // If a start fails, engine stays null and the future has been used up, so the next call builds
  // the engine again on this thread.
  if (!i.engine) {
    // get() throws what stopped the start and leaves no start pending.
    i.engine = i.starting.valid() ? i.starting.get() : std::make_unique<Engine>(Key{});
  }
  return *i.engine;
}

void Engine::StartInBackground() {
  Instance& i = TheInstance();
  const std::lock_guard lock(i.mutex);
  // A call made while the engine is starting, or after it runs, does nothing, so two engines are
  // never started together.
  if (i.engine || i.starting.valid()) return;
  i.starting = std::async(std::launch::async, [] { return std::make_unique<Engine>(Key{}); });
}

// The error context is cleared before Check can throw, whether or not initialisation succeeded.
Engine::Engine(Key) {
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  espeak_ng_ClearErrorContext(&context);
  Check(status, "Не удалось запустить речевой движок eSpeak NG");
  Check(espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kChunkMs, nullptr),
        "Речевой движок eSpeak NG не подготовил вывод звука");
  espeak_SetSynthCallback(OnSynth);
  sampleRate_ = espeak_ng_GetSampleRate();

  std::vector<std::shared_ptr<const VoiceInfo>> others;
  std::set<std::u16string> seen;
  // Keeps descriptions unique: a description seen before gets its identifier appended, as in
  // "eSpeak NG X, male [id]".
  const auto add = [&](auto& into, std::string id, std::string description, const espeak_VOICE& v) {
    auto d = text::Utf8ToUtf16(description);
    if (!seen.insert(d).second) seen.insert(d = text::Utf8ToUtf16(description + " [" + id + "]"));
    into.push_back(std::make_shared<const VoiceInfo>(VoiceInfo{std::move(id), d, MainLanguage(v), IsRussian(v)}));
  };
  for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
    const std::string name = "eSpeak NG " + Readable((*v)->name);
    // Each Russian voice is listed twice, as its bare identifier for the male voice and with +f3
    // for the female one. Other voices are gathered apart and appended afterwards, so the Russian
    // voices come first.
    if (IsRussian(**v)) {
      add(voices_, (*v)->identifier, name + ", male", **v);
      add(voices_, std::string((*v)->identifier) + kFemaleVariant, name + ", female", **v);
    } else {
      add(others, (*v)->identifier, name, **v);
    }
  }
  voices_.insert(voices_.end(), others.begin(), others.end());
}

Engine::~Engine() { espeak_ng_Terminate(); }

// currentVoice_ changes only after the engine accepts the voice, so a failed switch is tried again
// on the next call.
void Engine::UseVoice(const std::string& voiceId) {
  if (voiceId == currentVoice_) return;
  Check(espeak_ng_SetVoiceByName(voiceId.c_str()),
        "Речевой движок eSpeak NG не смог выбрать голос «" + voiceId + "»");
  currentVoice_ = voiceId;
}

void Engine::Synthesize(const std::string& utf8, const std::string& voiceId, EngineSpeed speed,
                        float gain, AudioSink& sink, const std::atomic<bool>* stop) {
  // Taken each time: whoever borrowed the engine (a benchmark's baseline) may have set another.
  espeak_SetSynthCallback(OnSynth);
  UseVoice(voiceId);
  Check(espeak_ng_SetParameter(espeakRATE, speed.wordsPerMinute, 0),
        "Речевой движок eSpeak NG не принял темп");
  const bool stretched = sink.TakeStretch(speed.stretch);
  // When the sink takes the stretch itself, the pipeline gets 1.0, so the speech is not stretched
  // twice.
  Pipeline pipeline(sink, sampleRate_, stretched ? 1.0 : speed.stretch, gain, stop);
  const espeak_ng_STATUS status =
      espeak_ng_Synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                           nullptr, &pipeline);
  // End runs before the status is checked, so an exception the sink threw wins over the engine's
  // stopped status.
  pipeline.End();
  // A stop asked for by the sink or by `stop` is a normal end. A stop caused by a stored exception
  // has already been rethrown in End.
  if (status == ENS_SPEECH_STOPPED && pipeline.StoppedBySink()) return;
  Check(status, "Речевой движок eSpeak NG не смог произнести текст");
}

}  // namespace SpeechLib
