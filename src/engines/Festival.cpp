// SPDX-License-Identifier: GPL-3.0-or-later
#include "Festival.h"

#include <unistd.h>

#include <EST_Token.h>
#include <EST_track_aux.h>
#include <EST_wave_aux.h>
#include <festival.h>
#include <text.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "Error.h"
#include "FestivalOutput.h"
#include "FestivalPhones.h"
#include "FestivalText.h"

// SIOD's own state that its public header leaves out (speech_tools
// siod/slib.cc, siod/siodp.h).
extern LISP* stack_start_ptr;  // where the collector's scan of the C stack begins
extern char* stack_limit_ptr;  // below it a call counts as runaway recursion
extern long stack_size;        // bytes between the two
extern struct catch_frame* catch_framep;
extern long show_backtrace;
extern long gc_status_flag;
extern FILE* fwarn;
// Festival's (festival.cc), also not in its header.
void festival_load_default_files();
extern "C" {
void EST_quiet_warning_fn(const char* format, ...);
extern FILE* kelvora_festival_stderr;  // FestivalOutput.cpp
}

namespace engines {
namespace {

constexpr int kRate = 16000;  // the voice's recordings
constexpr const char* kLanguageFolder = "russian";
constexpr const char* kVoice = "msu_ru_nsh_clunits";
constexpr const char* kVoiceFunction = "voice_msu_ru_nsh_clunits";
// Cells of SIOD's heap, 32 bytes each, all touched at start (64 MB), and
// all written by each collection, so a forked child copies them once it
// collects. The loaded voice keeps about 755,000 alive and a sentence leaves
// about 80,000 behind; Festival's usual 210,000 cannot load the voice, and
// 1,000,000 runs out on 40 words of 1000 letters, which 2,000,000 speaks.
constexpr int kHeapCells = 2'000'000;
constexpr std::size_t kBlock = kRate / 50;     // 20 ms: the stop is checked between blocks
constexpr std::size_t kAhead = 30 * kRate;     // samples made ahead of a slow listener
constexpr int kMaxTokens = 40;                 // an utterance longer than this is cut
constexpr int kCommaTokens = 20;               // ... or at a comma once this long
constexpr auto kPoll = std::chrono::milliseconds(10);

// One utterance's sound and marks, at sample positions counted from the
// text's first sample.
struct Piece {
  std::int64_t start = 0;
  std::vector<float> pcm;
  std::vector<Mark> marks;
};
using Sink = std::function<bool(Piece&&)>;  // false: stop making more

// ---- One guarded call into Festival ---------------------------------------

LISP* g_anchor = nullptr;
bool g_broken = false;             // a fatal SIOD error: the interpreter cannot be trusted
std::atomic<bool> g_inside{false};  // a call is in Festival: a fork now copies it half-done

void Anchor() {
  stack_start_ptr = g_anchor;
  stack_limit_ptr = reinterpret_cast<char*>(g_anchor) - stack_size;
}

// SIOD calls this instead of exit() for an error where it cannot jump (in
// the middle of collecting garbage); we jump anyway, and never trust it again.
void FatalExit() {
  g_broken = true;
  if (est_errjmp) std::longjmp(*est_errjmp, 1);
  std::abort();
}

// Runs `work` as Festival's code needs: the stack scanned from this frame
// down, SIOD errors and EST errors jumping back here. Returns false when
// Festival raised an error; C++ exceptions from `work` pass through. Nothing
// in `work`'s own frames may need a destructor run (a jump skips them).
using Work = void (*)(void*);
[[gnu::noinline]] bool RunGuarded(Work work, void* arg) {
  struct Inside {
    Inside() { g_inside = true; }
    ~Inside() { g_inside = false; }
  } inside;
  LISP anchor = NIL;
  g_anchor = &anchor;
  Anchor();
  jmp_buf* const savedJump = est_errjmp;
  const long savedJumpOk = errjmp_ok;
  jmp_buf here;
  est_errjmp = &here;
  errjmp_ok = 1;
  catch_framep = nullptr;
  EST_error_message[0] = '\0';
  std::exception_ptr thrown;
  volatile bool ok = false;
  if (setjmp(here) == 0) {
    try {
      work(arg);
    } catch (...) {
      thrown = std::current_exception();
    }
    ok = true;
  }
  est_errjmp = savedJump;
  errjmp_ok = savedJumpOk;
  if (!ok) siod_tidy_up();  // closes the files a jump left open
  if (thrown) std::rethrow_exception(thrown);
  return ok;
}

// What Festival said about its last failure, in a line or two. Marks the
// interpreter broken when it cannot go on.
std::string FailureText() {
  std::string text = festival_output::Take();
  if (EST_error_message[0] != '\0') text += std::string("\n") + EST_error_message;
  std::string out;
  std::size_t from = 0;
  while (from < text.size() && out.size() < 200) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string line = text.substr(from, to - from);
    from = to + 1;
    line.erase(0, line.find_first_not_of(" \t"));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line.starts_with("closing a file left open") || line.starts_with("BACKTRACE") ||
        line.starts_with("-=-=")) {
      continue;
    }
    if (!out.empty()) out += "; ";
    out += line;
  }
  if (out.size() > 300) out.resize(300);
  // After this one the next collection crashes (a half-made cell survives).
  if (text.find("ran out of storage") != std::string::npos) g_broken = true;
  return out.empty() ? kelvora::Tr("without explanation") : out;
}

std::string WithPeriod(std::string s) {
  if (!s.empty() && s.back() != '.') s += '.';
  return s;
}

// ---- Loading --------------------------------------------------------------

struct LoadJob {
  std::string voicePath;               // the voice-path folder, with a trailing '/'
  std::vector<std::string> recordings;  // the voice's wave files, without ".wav"
};

void LoadWork(void* arg) {
  const auto& job = *static_cast<LoadJob*>(arg);
  // EST's own errors and warnings: message kept, nothing printed.
  EST_error_func = EST_quiet_error_fn;
  EST_sys_error_func = EST_quiet_sys_error_fn;
  EST_warning_func = EST_quiet_warning_fn;
  EST_error_stream = kelvora_festival_stderr;
  EST_warning_stream = kelvora_festival_stderr;
  set_fatal_exit_hook(FatalExit);

  festival_initialize(0, kHeapCells);
  Anchor();  // festival_initialize set it to a frame of its own, now gone
  fwarn = nullptr;  // "loading ..." messages
  gc_status_flag = 0;
  show_backtrace = 0;
  // Festival's init files without the user's own (~/.festivalrc and the
  // like: defvar keeps a value set before), looking for voices only where
  // Voices() found this one, and starting with it as the default voice.
  siod_set_lval("home-directory", strintern("/dev/null/"));
  siod_set_lval("voice-path", cons(strintern(job.voicePath.c_str()), NIL));
  siod_set_lval("default-voice-priority-list", cons(rintern(kVoice), NIL));
  festival_load_default_files();
  leval(cons(rintern(kVoiceFunction), NIL), NIL);
  show_backtrace = 0;  // the voice's phrasing file turns it on

  // clunits reads a recording (wave, pitch marks, join coefficients) the
  // first time a sentence needs one of its units, up to 0.4 s for the first
  // sentences. Reading all of them now (1.4 s, 270 MB) keeps every sentence
  // fast, and a forked worker shares them with its parent.
  LISP files = NIL;
  for (auto f = job.recordings.rbegin(); f != job.recordings.rend(); ++f) files = cons(strintern(f->c_str()), files);
  leval(cons(rintern("clunits:load_all_coefs"), cons(quote(files), NIL)), NIL);
}

std::vector<std::string> Recordings(const std::string& voicePath) {
  namespace fs = std::filesystem;
  std::vector<std::string> ids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(voicePath) / kLanguageFolder / kVoice / "wav", ec))
    if (entry.path().extension() == ".wav") ids.push_back(entry.path().stem().string());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// ---- Letters the voice can read --------------------------------------------

struct LetterJob {
  std::string letter;
};

// The voice's first letter-to-sound rule set downcases; it stops with an
// error at a character it has no rule for.
void LetterWork(void* arg) {
  const auto& job = *static_cast<LetterJob*>(arg);
  LISP letters = cons(strintern(job.letter.c_str()), NIL);
  leval(cons(rintern("lts.apply"), cons(quote(letters), cons(quote(rintern("russian_downcase")), NIL))), NIL);
}

// ---- Speaking ---------------------------------------------------------------

struct SpeakJob {
  const std::string* text = nullptr;
  bool stressMarked = false;
  const Sink* sink = nullptr;
  EST_TokenStream tokens;
  EST_Token token;
  Piece piece;
  std::int64_t offset = 0;  // samples spoken before the current utterance
  bool stopped = false;
};

bool Contains(const EST_String& s, const char* chars) {
  for (const char* c = chars; *c; ++c)
    if (s.contains(EST_String(std::string(1, *c).c_str()))) return true;
  return false;
}

// The tokenizer's punctuation and '-': such a token has nothing to say, and
// the voice's letter rules have no rule for most of it.
bool PunctuationOnly(const EST_String& name) {
  for (int i = 0; i < name.length(); ++i)
    if (!std::strchr("\"'`.,:;!?(){}[]-", name[i])) return false;
  return true;
}

// Punctuation folded onto a token, as the one mark the voice's phrasing
// (festvox/msu_ru_nsh_phrasing.scm) tells apart: "-" after a word is a pause.
EST_String Strongest(const EST_String& punc) {
  for (const char* mark : {"?", "!", ".", ";", ":", "-", ","})
    if (punc.contains(mark)) return mark;
  return punc;
}

bool EndsUtterance(EST_Item& token, int count) {
  const EST_String punc = token.f_present("punc") ? token.S("punc") : EST_String("");
  return Contains(punc, ".?!;:") || count >= kMaxTokens || (count >= kCommaTokens && Contains(punc, ",-"));
}

std::string Label(const EST_String& name, bool stressMarked) {
  std::string s(name.str());
  if (stressMarked) s.erase(std::remove(s.begin(), s.end(), '+'), s.end());
  return s;
}

// Where each segment starts in the utterance's wave. clunits' windowed join
// (festival/src/modules/clunits/clunits.cc) writes each unit's samples from
// its start on, up to the next-to-last pitch mark; its fix_segs_durs
// (clunits.scm) then places the segments with the units' nominal lengths,
// which drift from what was written by up to a pitch period per unit. So the
// starts are taken from the lengths the join used, and the segment ends
// serve only when the units do not add up to the wave.
std::vector<std::int64_t> SegmentStarts(EST_Utterance& u, std::int64_t total) {
  EST_Relation* segments = u.relation("Segment");
  std::vector<std::int64_t> starts;
  if (u.relation_present("Unit") && u.relation("Unit")->length() == segments->length()) {
    std::int64_t unitStart = 0;
    bool usable = true;
    EST_Item* unit = u.relation("Unit")->head();
    for (EST_Item* s = segments->head(); s && unit; s = inext(s), unit = inext(unit)) {
      if (!unit->f_present("coefs") || !unit->f_present("samp_seg_start")) {
        usable = false;
        break;
      }
      const EST_Track* pm = track(unit->f("coefs"));
      const int frames = pm->num_frames();
      const std::int64_t length =
          frames >= 2 ? static_cast<int>(pm->t(frames - 2) * static_cast<float>(kRate)) : 0;
      const std::int64_t start = std::clamp<std::int64_t>(unitStart + unit->I("samp_seg_start"), unitStart,
                                                          unitStart + length);
      starts.push_back(starts.empty() ? 0 : std::max(start, starts.back()));
      unitStart += length;
    }
    if (usable && unitStart == total) return starts;
    starts.clear();
  }
  const EST_Item* last = segments->tail();
  const double end = last ? last->F("end") : 0.0;
  const double scale = end > 0 ? static_cast<double>(total) / end : 0.0;
  std::int64_t previousEnd = 0;
  for (EST_Item* s = segments->head(); s; s = inext(s)) {
    starts.push_back(previousEnd);
    previousEnd = std::max(previousEnd, std::min(total, static_cast<std::int64_t>(s->F("end") * scale + 0.5)));
  }
  return starts;
}

// The synthesized utterance's wave and marks, into job.piece.
void TakeUtterance(SpeakJob& job, EST_Utterance& u) {
  Piece& piece = job.piece;
  piece.start = job.offset;
  if (!u.relation_present("Wave") || !u.relation("Wave")->head()) return;  // nothing to say
  const EST_Wave* w = wave(u.relation("Wave")->head()->f("wave"));
  if (w->sample_rate() != kRate)
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("The speech engine Festival could not speak the text: the "
                                                          "voice gave sound at {1} Hz instead of {2}."),
                                              w->sample_rate(), kRate));
  const int n = w->num_samples();
  piece.pcm.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) piece.pcm[static_cast<std::size_t>(i)] = static_cast<float>(w->a_no_check(i)) / 32768.0f;

  const std::vector<std::int64_t> starts = SegmentStarts(u, n);
  std::size_t k = 0;
  for (EST_Item* s = u.relation("Segment")->head(); s; s = inext(s), ++k)
    s->set("kelvora_start", static_cast<int>(starts[k]));

  // Words as written: a token's first word that sounds, at its first segment.
  std::vector<Mark> words;
  for (EST_Item* t = u.relation("Token")->head(); t; t = inext(t)) {
    for (EST_Item* w2 = daughter1(t); w2; w2 = inext(w2)) {
      EST_Item* syl = daughter1(as(w2, "SylStructure"));
      EST_Item* seg = syl ? daughter1(syl) : nullptr;
      if (!seg) continue;
      words.push_back(Mark{Mark::Kind::Word, job.offset + seg->I("kelvora_start"), Label(t->name(), job.stressMarked),
                           false});
      break;
    }
  }
  std::size_t nextWord = 0;
  for (EST_Item* s = u.relation("Segment")->head(); s; s = inext(s)) {
    const std::int64_t at = job.offset + s->I("kelvora_start");
    while (nextWord < words.size() && words[nextWord].sample <= at) piece.marks.push_back(words[nextWord++]);
    const std::string name(s->name().str());
    const std::optional<FestivalPhone> phone = MsuRuPhone(name);
    Mark mark{Mark::Kind::Phone, at, phone ? std::string(phone->ipa) : name, false};
    mark.stressed = phone && phone->vowel && ffeature(s, "R:SylStructure.parent.stress").Int() == 1;
    piece.marks.push_back(std::move(mark));
  }
  while (nextWord < words.size()) piece.marks.push_back(words[nextWord++]);
}

void SpeakUtterance(SpeakJob& job, LISP utt) {
  leval(cons(rintern("utt.synth"), cons(quote(utt), NIL)), NIL);
  TakeUtterance(job, *utterance(utt));
  job.offset += static_cast<std::int64_t>(job.piece.pcm.size());
  if (!(*job.sink)(std::move(job.piece))) job.stopped = true;
  job.piece = Piece{};
}

EST_String TokenSetting(const char* name, const EST_String& fallback) {
  LISP v = siod_get_lval(name, nullptr);
  return v == NIL ? fallback : EST_String(get_c_string(v));
}

// Festival's tokenizer over the text, with utterances cut where a sentence
// or a line ends, so each can sound before the next is made. (Festival's own
// chunker ends one only at two line breaks or at a capital Latin letter
// after a period.)
void SpeakWork(void* arg) {
  auto& job = *static_cast<SpeakJob*>(arg);
  EST_TokenStream& ts = job.tokens;
  ts.open_string(EST_String(job.text->c_str()));
  ts.set_SingleCharSymbols(TokenSetting("token.singlecharsymbols", EST_Token_Default_SingleCharSymbols));
  ts.set_PunctuationSymbols(TokenSetting("token.punctuation", EST_Token_Default_PunctuationSymbols));
  ts.set_PrePunctuationSymbols(TokenSetting("token.prepunctuation", EST_Token_Default_PrePunctuationSymbols));
  ts.set_WhiteSpaceChars(TokenSetting("token.whitespace", EST_Token_Default_WhiteSpaceChars));

  LISP utt = NIL;
  EST_Item* last = nullptr;
  int count = 0;
  while (!job.stopped && !ts.eof()) {
    job.token = ts.get();
    if (PunctuationOnly(job.token.string())) {
      // "?!" or a dash between words: punctuation of the word before it
      if (last) {
        const EST_String before = last->f_present("punc") ? last->S("punc") : EST_String("");
        last->set("punc",
                  Strongest(before + job.token.prepunctuation() + job.token.string() + job.token.punctuation()));
      }
      continue;
    }
    if (utt != NIL && job.token.whitespace().contains("\n")) {
      SpeakUtterance(job, utt);
      utt = NIL;
      last = nullptr;
      count = 0;
      if (job.stopped) break;
    }
    if (utt == NIL) utt = new_token_utt();
    last = add_token(utterance(utt), job.token);
    if (EndsUtterance(*last, ++count)) {
      SpeakUtterance(job, utt);
      utt = NIL;
      last = nullptr;
      count = 0;
    }
  }
  if (utt != NIL && !job.stopped) SpeakUtterance(job, utt);
}

// Hands a piece on in blocks, each block's marks first. False once stopped.
bool Deliver(const Piece& piece, Output& out, const std::atomic<bool>& stop) {
  std::size_t mark = 0;
  for (std::size_t from = 0; from < piece.pcm.size(); from += kBlock) {
    if (stop.load()) return false;
    const std::size_t to = std::min(from + kBlock, piece.pcm.size());
    const std::int64_t end = piece.start + static_cast<std::int64_t>(to);
    while (mark < piece.marks.size() && piece.marks[mark].sample < end) out.Timing(piece.marks[mark++]);
    if (!out.Pcm(std::span<const float>(piece.pcm.data() + from, to - from))) return false;
  }
  while (mark < piece.marks.size()) out.Timing(piece.marks[mark++]);
  return !stop.load();
}

// ---- The process's one Festival ---------------------------------------------

// A text being spoken on Festival's thread for a caller on another.
struct Job {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> pieces;
  std::size_t queued = 0;  // samples in `pieces`
  bool finished = false;
  bool cancelled = false;
  std::exception_ptr error;

  void Cancel() {
    {
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    changed.notify_all();
  }
};

class Host {
 public:
  static Host& Get() {
    static Host host;
    return host;
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  ~Host() {
    if (InChild()) {
      (void)thread_.release();  // the parent's thread: nothing of it lives here
      return;
    }
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_ && thread_->joinable()) thread_->join();
  }

  bool Ready() const { return ready_; }

  void Load(const std::string& voicePath) {
    if (InChild()) {
      std::lock_guard lock(inline_);
      RefuseIfForkedBusy();
      LoadHere(voicePath);
      return;
    }
    std::promise<void> done;
    std::future<void> loaded = done.get_future();
    Post([&] {
      try {
        LoadHere(voicePath);
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
    loaded.get();
  }

  void Speak(const std::string& voicePath, const std::string& readable, bool stressMarked, Output& out,
             const std::atomic<bool>& stop) {
    if (InChild()) {
      std::lock_guard lock(inline_);
      RefuseIfForkedBusy();
      LoadHere(voicePath);
      const Sink sink = [&](Piece&& piece) { return Deliver(piece, out, stop); };
      ProduceHere(readable, stressMarked, sink);
      return;
    }
    auto job = std::make_shared<Job>();
    Post([this, job, voicePath, readable, stressMarked] {
      const Sink sink = [&job](Piece&& piece) {
        std::unique_lock lock(job->mutex);
        job->changed.wait(lock, [&] { return job->queued < kAhead || job->cancelled; });
        if (job->cancelled) return false;
        job->queued += piece.pcm.size();
        job->pieces.push_back(std::move(piece));
        job->changed.notify_all();
        return true;
      };
      std::exception_ptr error;
      try {
        LoadHere(voicePath);
        ProduceHere(readable, stressMarked, sink);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(job->mutex);
        job->finished = true;
        job->error = error;
      }
      job->changed.notify_all();
    });
    // However this ends, Festival stops making more for it.
    struct CancelOnReturn {
      Job& job;
      ~CancelOnReturn() { job.Cancel(); }
    } cancelOnReturn{*job};
    for (;;) {
      Piece piece;
      {
        std::unique_lock lock(job->mutex);
        while (job->pieces.empty() && !job->finished) {
          if (stop.load()) return;
          job->changed.wait_for(lock, kPoll);
        }
        if (job->pieces.empty()) {
          if (job->error) std::rethrow_exception(job->error);
          return;
        }
        piece = std::move(job->pieces.front());
        job->pieces.pop_front();
        job->queued -= piece.pcm.size();
      }
      job->changed.notify_all();
      if (!Deliver(piece, out, stop)) return;
    }
  }

 private:
  Host() = default;

  // A child forked after this process started Festival's thread: the thread
  // is not here, Festival runs in line.
  bool InChild() const {
    const pid_t owner = owner_.load();
    return owner != 0 && owner != getpid();
  }

  static void RefuseIfForkedBusy() {
    if (g_inside.load())
      throw kelvora::WorldError(kelvora::Tr(
          "The process was forked while the speech engine Festival was busy, and Festival cannot work in it."));
  }

  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (!thread_) {
        owner_ = getpid();
        thread_ = std::make_unique<std::thread>([this] { Loop(); });
      }
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }

  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  // ---- on Festival's thread

  void LoadHere(const std::string& voicePath) {
    if (g_broken) throw kelvora::WorldError(brokenText_);
    if (!failure_.empty()) throw kelvora::WorldError(failure_);
    if (loaded_) return;
    // festival_initialize prepends its own folders to PATH; the process's
    // children should not see that.
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    festival_output::Open();
    LoadJob job{voicePath, Recordings(voicePath)};
    const bool ok = RunGuarded(LoadWork, &job);
    if (path) setenv("PATH", savedPath.c_str(), 1);
    if (!ok || g_broken) {
      failure_ = kelvora::Format(kelvora::Tr("The speech engine Festival could not load the voice {1} from {2}: {3}"),
                                 kVoice, kelvora::Quote(voicePath), WithPeriod(FailureText()));
      if (g_broken) brokenText_ = failure_;
      throw kelvora::WorldError(failure_);
    }
    festival_output::Take();
    loaded_ = true;
    ready_ = true;
  }

  void CheckLettersHere(const std::string& readable) {
    for (const std::string& letter : FestivalLettersToAsk(readable)) {
      auto known = letters_.find(letter);
      if (known == letters_.end()) {
        LetterJob job{letter};
        const bool ok = RunGuarded(LetterWork, &job);
        const std::string why = ok ? (festival_output::Take(), std::string()) : FailureText();
        if (g_broken) Break(why);
        known = letters_.emplace(letter, ok).first;
      }
      if (!known->second)
        throw kelvora::InputError(
            kelvora::Format(kelvora::Tr("The Festival voice msu_ru_nsh cannot read the sign {1} in the word {2}."),
                            kelvora::Quote(letter), kelvora::Quote(FestivalWordWith(readable, letter))));
    }
  }

  void ProduceHere(const std::string& readable, bool stressMarked, const Sink& sink) {
    CheckLettersHere(readable);
    SpeakJob job;
    job.text = &readable;
    job.stressMarked = stressMarked;
    job.sink = &sink;
    if (!RunGuarded(SpeakWork, &job)) {
      const std::string why = FailureText();
      if (g_broken) Break(why);
      throw kelvora::WorldError(
          kelvora::Format(kelvora::Tr("The speech engine Festival could not speak the text: {1}"), WithPeriod(why)));
    }
    festival_output::Take();
  }

  [[noreturn]] void Break(const std::string& why) {
    brokenText_ = kelvora::Format(
        kelvora::Tr("The speech engine Festival broke down and will not work until the program is restarted: {1}"),
        WithPeriod(why));
    throw kelvora::WorldError(brokenText_);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  std::unique_ptr<std::thread> thread_;
  std::atomic<pid_t> owner_{0};  // the process that started Festival's thread
  std::mutex inline_;  // a forked child's callers, one at a time

  // Festival's thread only
  bool loaded_ = false;
  std::atomic<bool> ready_{false};  // loaded_, for other threads to read
  std::string failure_;     // why loading failed: it is not tried again
  std::string brokenText_;  // why the interpreter is not used again
  std::map<std::string, bool> letters_;  // which the voice can read
};

std::string VoicePathOf(const std::string& folder) {
  std::string p = folder;
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace

std::vector<std::string> Festival::DefaultVoiceFolders() {
  // As ESPEAK_DATA_PATH moves eSpeak NG's data: a voice installed elsewhere.
  const char* env = std::getenv("KELVORA_FESTIVAL_VOICES");
  if (!env) return {"/usr/share/festival/voices"};
  std::vector<std::string> folders;
  for (std::string_view rest = env; !rest.empty();) {
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    if (colon > 0) folders.emplace_back(rest.substr(0, colon));
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return folders;
}

Festival::Festival(std::vector<std::string> voiceFolders) : folders_(std::move(voiceFolders)) {
  namespace fs = std::filesystem;
  for (const std::string& folder : folders_) {
    std::error_code ec;
    const fs::path scm = fs::path(folder) / kLanguageFolder / kVoice / "festvox" / (std::string(kVoice) + ".scm");
    if (fs::is_regular_file(scm, ec)) {
      voiceFolder_ = folder;
      voices_.push_back(Voice{kVoiceId, "Festival msu_ru_nsh Russian, male", "ru", Gender::Male});
      break;
    }
  }
}

int Festival::SampleRate() const { return kRate; }

void Festival::Prepare(const std::string& voiceId) {
  if (voiceId != kVoiceId)
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("There is no such Festival voice: {1}"), kelvora::Quote(voiceId)));
  if (voices_.empty())
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("The Festival voice {1} is not installed (package "
                                                          "festvox-ru): it is in none of Festival's voice folders."),
                                              kVoice));
  Host::Get().Load(VoicePathOf(voiceFolder_));
}

bool Festival::Prepared(const std::string& voiceId) const { return voiceId == kVoiceId && Host::Get().Ready(); }

void Festival::Synthesize(const std::string& voiceId, const Text& text, Output& out, const std::atomic<bool>& stop) {
  if (voiceId != kVoiceId)
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("There is no such Festival voice: {1}"), kelvora::Quote(voiceId)));
  const std::string readable = FestivalReadable(text);
  if (readable.find_first_not_of(" \n") == std::string::npos) return;  // nothing to say
  Prepare(voiceId);
  Host::Get().Speak(VoicePathOf(voiceFolder_), readable, text.stressMarked, out, stop);
}

}  // namespace engines
