// SPDX-License-Identifier: GPL-3.0-or-later
#include "Espeak.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <set>
#include <span>

#include "Error.h"
#include "GlibcRandom.h"
#include "Pronunciation.h"
#include "Stress.h"
#include "Text.h"

namespace engines {
namespace {

// The engine's own speed: the rate scale is time-stretching above it, which
// slows pauses and phonemes alike where eSpeak NG's rate setting does not.
constexpr int kNaturalWordsPerMinute = 175;
constexpr int kChunkMs = 20;  // short chunks so the first sound leaves early
constexpr const char* kFemaleVariant = "+f3";

std::string StatusText(espeak_ng_STATUS status) {
  char buf[512] = {};
  espeak_ng_GetStatusCodeMessage(status, buf, sizeof buf);
  return buf;
}

// `message` says the engine's own words in {1}, and `value` in {2}.
void Check(espeak_ng_STATUS status, const char* message, const std::string& value = {}) {
  if (status != ENS_OK) throw kelvora::WorldError(kelvora::Format(message, StatusText(status), value));
}

std::string Readable(const char* name) {
  std::string s(name ? name : "");
  for (char& c : s)
    if (c == '_') c = ' ';
  return s;
}

// `languages` is a list of (priority byte, name, NUL); the first is the main one.
std::string MainLanguage(const espeak_VOICE& v) { return v.languages ? v.languages + 1 : ""; }

bool IsRussian(const std::string& language) { return language == "ru" || language.starts_with("ru-"); }

Gender GenderOf(int espeakGender) {
  return espeakGender == 1 ? Gender::Male : espeakGender == 2 ? Gender::Female : Gender::Unknown;
}

// Byte offsets of each character of a UTF-8 text: the engine counts words'
// positions in characters.
std::vector<std::size_t> CharacterStarts(const std::string& utf8) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < utf8.size(); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(utf8.size());
  return starts;
}

// eSpeak NG names the language it switches to for a foreign word, "(en)",
// and back, "(ru)", among the phonemes: not a sound.
std::string WithoutLanguageSwitches(std::string phoneme) {
  for (std::size_t open; (open = phoneme.find('(')) != std::string::npos;) {
    const std::size_t close = phoneme.find(')', open);
    phoneme.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
  }
  return phoneme;
}

// How the engine reads `text`: its words, each as its phonemes in IPA with
// their stress marks.
std::vector<std::vector<std::string>> EngineReading(const std::string& text) {
  std::vector<std::vector<std::string>> words;
  const void* next = text.c_str();
  while (next) {
    const char* clause = espeak_TextToPhonemes(&next, espeakCHARS_UTF8, 0x02 | ('|' << 8));
    if (!clause) break;
    for (std::string_view rest = clause; !rest.empty();) {
      const std::size_t wordEnd = std::min(rest.find(' '), rest.size());
      std::string_view word = rest.substr(0, wordEnd);
      rest.remove_prefix(std::min(wordEnd + 1, rest.size()));
      if (word.empty()) continue;
      std::vector<std::string>& phonemes = words.emplace_back();
      while (!word.empty()) {
        const std::size_t end = std::min(word.find('|'), word.size());
        std::string phoneme = WithoutLanguageSwitches(std::string(word.substr(0, end)));
        word.remove_prefix(std::min(end + 1, word.size()));
        if (!phoneme.empty()) phonemes.push_back(std::move(phoneme));
      }
    }
  }
  return words;
}

// The engine's own phonemes for `text`, each with whether it carries a
// primary stress: what phoneme events do not tell.
std::vector<std::pair<std::string, bool>> StressedPhonemes(const std::string& text) {
  std::vector<std::pair<std::string, bool>> phonemes;
  for (const std::vector<std::string>& word : EngineReading(text))
    for (std::string phoneme : word) {
      const bool stressed = phoneme.starts_with("ˈ");
      for (const std::string_view mark : {"ˈ", "ˌ"})
        for (std::size_t at; (at = phoneme.find(mark)) != std::string::npos;) phoneme.erase(at, mark.size());
      if (!phoneme.empty()) phonemes.emplace_back(std::move(phoneme), stressed);
    }
  return phonemes;
}

// For each word of `text` as the engine reads it, which of its vowels (from
// 0) carries the primary stress, -1 for none: for the words a marked text
// leaves to the engine.
std::vector<int> StressedVowelOfEachWord(const std::string& text) {
  std::vector<int> words;
  for (const std::vector<std::string>& word : EngineReading(text)) {
    int vowel = 0, stressed = -1;
    bool pending = false;  // a mark before a consonant stresses the vowel after it
    for (const std::string& phoneme : word) {
      pending = pending || phoneme.starts_with("ˈ");
      if (!IsVowelLabel(phoneme)) continue;
      if (pending && stressed < 0) stressed = vowel;
      pending = false;
      ++vowel;
    }
    words.push_back(stressed);
  }
  return words;
}

// Eight at a time: the compiler makes vector code of that at -O2, not of
// the plain loop, and the plain loop took about 1% of a batch of words.
void ToFloats(const short* in, std::span<float> out) {
  constexpr float kScale = 1.0f / 32768.0f;  // exact: a power of two
  std::size_t i = 0;
  for (; i + 8 <= out.size(); i += 8)
    for (std::size_t k = 0; k < 8; ++k) out[i + k] = static_cast<float>(in[i + k]) * kScale;
  for (; i < out.size(); ++i) out[i] = static_cast<float>(in[i]) * kScale;
}

// Hands each chunk the engine makes on to the output. Exceptions must not
// cross the engine's C frames, so they wait here until it has returned.
class Relay {
 public:
  // With `byOrder`, word k of the engine is word k of `text`: the engine was
  // given other text (phonemes) for it.
  // `engineStress`: StressedVowelOfEachWord of the text without its marks,
  // for the words not marked.
  Relay(const std::string& marked, bool byOrder, Output& out, const std::atomic<bool>& stop,
        std::vector<std::pair<std::string, bool>> stressed = {}, const std::vector<int>& engineStress = {})
      : text_(byOrder ? russian::StripMarks(marked) : marked), chars_(CharacterStarts(text_)), byOrder_(byOrder),
        stressed_(std::move(stressed)), out_(out), stop_(stop) {
    std::vector<bool> unmarked;
    if (byOrder_)
      for (std::size_t at = 0; (at = marked.find_first_not_of(" \t\n", at)) != std::string::npos;) {
        const std::size_t end = std::min(marked.find_first_of(" \t\n", at), marked.size());
        const std::string word = marked.substr(at, end - at);
        words_.push_back(russian::StripMarks(word));
        // The stressed vowel of a marked word, counted among its vowels.
        int stress = -1;
        if (russian::HasMarks(word)) try {
            stress = russian::StressOf(russian::ParseMarked(word));
          } catch (const kelvora::Error&) {
          }
        wordStress_.push_back(stress);
        unmarked.push_back(!russian::HasMarks(word));
        at = end;
      }
    // Only where the engine's words are the text's own, word for word.
    if (engineStress.size() == wordStress_.size())
      for (std::size_t k = 0; k < wordStress_.size(); ++k)
        if (unmarked[k]) wordStress_[k] = engineStress[k];
  }

  bool Take(const short* samples, int count, const espeak_EVENT* events) noexcept {
    if (stop_.load(std::memory_order_relaxed)) stopped_ = true;
    if (stopped_) return false;
    try {
      for (const espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) Event(*e);
      if (count > 0) {
        floats_.resize(static_cast<std::size_t>(count));
        ToFloats(samples, floats_);
        if (!out_.Pcm(floats_)) stopped_ = true;
      }
    } catch (...) {
      error_ = std::current_exception();
      stopped_ = true;
    }
    return !stopped_;
  }

  void RethrowFailure() const {
    if (error_) std::rethrow_exception(error_);
  }
  bool Stopped() const { return stopped_; }

 private:
  void Event(const espeak_EVENT& e) {
    if (e.type == espeakEVENT_WORD && byOrder_) {
      out_.Timing({Mark::Kind::Word, e.sample, nextWord_ < words_.size() ? words_[nextWord_] : "", false});
      wordStressAt_ = nextWord_ < wordStress_.size() ? wordStress_[nextWord_] : -1;
      vowelsInWord_ = 0;
      ++nextWord_;
    } else if (e.type == espeakEVENT_WORD) {
      const auto first = static_cast<std::size_t>(std::max(e.text_position - 1, 0));
      const auto last = first + static_cast<std::size_t>(std::max(e.length, 0));
      // Past the text (the command added after it), or none at all.
      if (e.text_position < 1 || e.length < 1 || first + 1 >= chars_.size()) return;
      const std::size_t from = chars_[first], to = chars_[std::min(last, chars_.size() - 1)];
      out_.Timing({Mark::Kind::Word, e.sample, text_.substr(from, to - from), false});
    } else if (e.type == espeakEVENT_PHONEME) {
      // Up to eight bytes of IPA, NUL-terminated only when shorter.
      const std::string raw(e.id.string, strnlen(e.id.string, sizeof e.id.string));
      const std::string ipa = WithoutLanguageSwitches(raw);
      if (ipa.empty() && !raw.empty()) return;
      bool stressed = false;
      if (byOrder_ && IsVowelLabel(ipa)) stressed = vowelsInWord_++ == wordStressAt_;
      else if (!ipa.empty()) stressed = Stressed(ipa);
      out_.Timing({Mark::Kind::Phone, e.sample, ipa, stressed});
    }
  }

  // Whether the phone after the last one met is a stressed vowel, by the
  // engine's own phonemes for the text; both lists come from one
  // translation, so a phone missing from one is only skipped.
  bool Stressed(const std::string& ipa) {
    for (std::size_t at = nextPhoneme_, tries = 0; at < stressed_.size() && tries < 4; ++at, ++tries)
      if (stressed_[at].first == ipa) {
        nextPhoneme_ = at + 1;
        return stressed_[at].second && IsVowelLabel(ipa);
      }
    return false;
  }

  std::string text_;
  std::vector<std::size_t> chars_;
  bool byOrder_;
  std::vector<std::pair<std::string, bool>> stressed_;
  std::size_t nextPhoneme_ = 0;
  std::vector<std::string> words_;
  std::vector<int> wordStress_;  // the stressed vowel of each word; -1 where none is known
  std::size_t nextWord_ = 0;
  int wordStressAt_ = -1;
  int vowelsInWord_ = 0;
  Output& out_;
  const std::atomic<bool>& stop_;
  std::vector<float> floats_;
  std::exception_ptr error_;
  bool stopped_ = false;
};

int OnSynth(short* wav, int count, espeak_EVENT* events) {
  auto* relay = events ? static_cast<Relay*>(events->user_data) : nullptr;
  if (!relay) return 1;
  return relay->Take(wav, wav ? count : 0, events) ? 0 : 1;
}

// Holds inUse_ for the length of one call.
class OneCaller {
 public:
  explicit OneCaller(std::atomic<bool>& inUse) : inUse_(inUse) {
    [[maybe_unused]] const bool busy = inUse_.exchange(true);
    assert(!busy && "eSpeak NG is used from two threads at once");
  }
  ~OneCaller() { inUse_ = false; }
  OneCaller(const OneCaller&) = delete;
  OneCaller& operator=(const OneCaller&) = delete;

 private:
  std::atomic<bool>& inUse_;
};

}  // namespace

// eSpeak NG opens an audio device when it starts, whether or not it is to
// play anything (through libpcaudio, which connects to the audio server at
// once): a frozen or foreign server then stalls a command that makes no
// sound. The program plays through its own sink, so the engine gets no
// device: this definition comes before libpcaudio's for the engine's call.
extern "C" struct audio_object* create_audio_device_object(const char*, const char*, const char*) { return nullptr; }

// The engine's noise, from rand(): glibc's sequence, each thread its own, no
// lock (GlibcRandom.h). eSpeak NG calls rand() alone; random() and
// initstate() stay glibc's for everyone else.
namespace {
constinit thread_local GlibcRandom randomState;
}  // namespace
extern "C" int rand() noexcept { return randomState.Next(); }
extern "C" void srand(unsigned seed) noexcept { randomState.Seed(seed); }

Espeak::Espeak() {
  // Phoneme events are switched on only through the older call, which loads
  // the data but tells a failure on stderr alone. Loading it twice would add
  // milliseconds to every start, so the newer call, which says what went
  // wrong, is made only where the data is missing or did not load.
  espeak_ng_InitializePath(nullptr);
  const auto start = [] {
    return espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kChunkMs, nullptr,
                             espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_PHONEME_IPA |
                                 espeakINITIALIZE_DONT_EXIT) > 0;
  };
  const char* data = nullptr;
  espeak_Info(&data);
  bool found = data != nullptr;
  for (const char* file : {"phontab", "phonindex", "phondata", "intonations"})
    found = found && ::access((std::string(data) + "/" + file).c_str(), R_OK) == 0;
  if (!found || !start()) {
    espeak_ng_ERROR_CONTEXT context = nullptr;
    const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    Check(status, kelvora::Tr("Could not start the speech engine eSpeak NG: {1}"));
    if (!start()) Check(ENS_NOT_SUPPORTED, kelvora::Tr("Could not start the speech engine eSpeak NG: {1}"));
  }
  espeak_SetSynthCallback(OnSynth);
  sampleRate_ = espeak_ng_GetSampleRate();

  std::vector<Voice> others;
  std::set<std::string> seen;
  const auto add = [&](std::vector<Voice>& into, std::string id, std::string name, const std::string& language,
                       Gender gender) {
    if (!seen.insert(name).second) seen.insert(name += " [" + id + "]");
    into.push_back({std::move(id), std::move(name), language, gender});
  };
  for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
    const std::string name = "eSpeak NG " + Readable((*v)->name);
    const std::string language = MainLanguage(**v);
    if (IsRussian(language)) {
      add(voices_, (*v)->identifier, name + ", male", language, Gender::Male);
      add(voices_, std::string((*v)->identifier) + kFemaleVariant, name + ", female", language, Gender::Female);
    } else {
      add(others, (*v)->identifier, name, language, GenderOf((*v)->gender));
    }
  }
  voices_.insert(voices_.end(), others.begin(), others.end());
}

// Not terminated: the process's end frees it all the same, and after a
// second initialisation (made above where the first did not load)
// espeak_ng_Terminate can wait for ever for a thread that never wakes.
Espeak::~Espeak() = default;

void Espeak::UseVoice(const std::string& voiceId) {
  if (voiceId == currentVoice_) return;
  currentVoice_.clear();  // a choice that fails half-way is no choice
  Check(espeak_ng_SetVoiceByName(voiceId.c_str()),
        kelvora::Tr("The speech engine eSpeak NG could not choose the voice {2}: {1}"), kelvora::Quote(voiceId));
  currentVoice_ = voiceId;
}

void Espeak::Prepare(const std::string& voiceId) {
  const OneCaller one(inUse_);
  UseVoice(voiceId);
}

void Espeak::Synthesize(const std::string& voiceId, const Text& text, Output& out, const std::atomic<bool>& stop) {
  const OneCaller one(inUse_);

  // Taken each time: whoever borrowed the engine (a benchmark's baseline) may have set another.
  espeak_SetSynthCallback(OnSynth);
  UseVoice(voiceId);
  Check(espeak_ng_SetParameter(espeakRATE, kNaturalWordsPerMinute, 0),
        kelvora::Tr("The speech engine eSpeak NG did not take the rate: {1}"));
  // Control-A starts the engine's embedded commands even in plain text: a
  // text may not give it any. One is added at the end instead: it clears the
  // echo of voices that have one, which would otherwise sound at the start
  // of the next text.
  std::string said = text.stressMarked ? russian::EspeakText(text.utf8) : text.utf8;
  std::replace(said.begin(), said.end(), '\x01', ' ');
  said += "\x01" "0H";
  // Words stressed as marked are said as phonemes; their marks still name the words as written.
  std::vector<std::pair<std::string, bool>> stressed;
  std::vector<int> engineStress;
  if (text.stressInMarks && !text.stressMarked) stressed = StressedPhonemes(said);
  if (text.stressInMarks && text.stressMarked) engineStress = StressedVowelOfEachWord(russian::StripMarks(text.utf8));
  Relay relay(text.utf8, text.stressMarked, out, stop, std::move(stressed), engineStress);
  const unsigned flags = espeakCHARS_UTF8 | (text.stressMarked ? espeakPHONEMES : 0);
  const espeak_ng_STATUS status =
      espeak_ng_Synthesize(said.c_str(), said.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, &relay);
  relay.RethrowFailure();
  if (status == ENS_SPEECH_STOPPED && relay.Stopped()) return;
  Check(status, kelvora::Tr("The speech engine eSpeak NG could not speak the text: {1}"));
}

}  // namespace engines
