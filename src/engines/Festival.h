// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Festival's recorded Russian voice, msu_ru_nsh_clunits (Debian's
// festvox-ru): a male speaker at 16 kHz, chosen by unit selection.
//
// Festival is one Scheme interpreter (SIOD) per process, loaded once with all
// the voice's recordings (2-6 s, about 470 MB) and never unloaded, and not
// thread-safe. Its garbage collector is
// conservative: it takes every word on the C stack between stack_start_ptr
// and its own frame for a possible pointer. SIOD sets stack_start_ptr once,
// to a local of init_storage() on the thread that started it, and checks
// recursion against stack_limit_ptr below it; called on another stack (a
// second thread, or a forked child's only thread) it would scan the memory
// between two stacks, or refuse every call as too deep. So the engine points
// both at the frame of each call it makes, and runs Festival one of two ways:
//
//  - Own thread, in a process that loads Festival: every Festival call runs on
//    a thread the engine starts for it. Prepare and Synthesize may be called
//    from any thread, one call at a time (the window calls them from its
//    engine thread, never from the GUI thread); they hand the work over and
//    wait. A stopped Synthesize returns within a few tens of milliseconds
//    while Festival finishes the utterance in hand in the background; the
//    next call waits for that, and so does the process's exit.
//  - In line, in a child forked after the parent's Prepare returned
//    (kelvora-cli batch --jobs): the child has no engine thread, so Festival
//    runs on the thread that calls Synthesize, and the loaded voice's pages
//    stay shared with the parent until written. Prepare returns only when
//    Festival has nothing else in hand, so calling it right before fork()
//    is enough; a child forked while Festival was busy refuses to speak.
//
// Nothing Festival prints reaches the process's streams (see FestivalOutput.h);
// its errors become kelvora::Error and leave the engine usable.
//
// Stress: with Text::stressMarked the voice's own letter-to-sound rules take
// a '+' before a vowel letter ("пак+ута") as that word's stress, in place of
// its dictionary's or its stress tree's.

#include <string>
#include <vector>

#include "Engine.h"

namespace engines {

class Festival final : public Engine {
 public:
  static constexpr const char* kVoiceId = "festival/msu_ru_nsh_clunits";

  // Where Debian installs Festival's voices, or the folders (colon apart)
  // the environment variable KELVORA_FESTIVAL_VOICES names instead.
  static std::vector<std::string> DefaultVoiceFolders();

  // Looks for the voice in `voiceFolders`, each laid out as Festival's voice
  // path is (LANGUAGE/VOICE/festvox/VOICE.scm), loading nothing.
  explicit Festival(std::vector<std::string> voiceFolders = DefaultVoiceFolders());

  // The Russian voice when it is installed, else none.
  const std::vector<Voice>& Voices() const override { return voices_; }
  int SampleRate() const override;

  // Loads Festival and the voice, unless this process (or the parent it was
  // forked from) already did. Throws kelvora::InputError for a voice this
  // engine does not offer, kelvora::WorldError when Festival fails to load.
  void Prepare(const std::string& voiceId) override;
  bool Prepared(const std::string& voiceId) const override;

  // Speaks sentence by sentence (a line break, . ! ? ; : and long runs of
  // words end one), so a long text starts sounding after its first sentence.
  // Throws kelvora::InputError for a text the voice cannot read (a letter it
  // has no rule for, a misplaced '+', an overlong word), before any of it is
  // spoken when it can tell.
  void Synthesize(const std::string& voiceId, const Text& text, Output& out,
                  const std::atomic<bool>& stop) override;

 private:
  std::vector<std::string> folders_;
  std::vector<Voice> voices_;
  std::string voiceFolder_;  // the voice-path folder the voice is in
};

}  // namespace engines
