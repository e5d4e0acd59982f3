// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The TextGrid of one rendered text, from the marks its engine gave
// (engines::Mark) and where the engine's samples ended up in the file
// (SampleMap). Four tiers, in this order:
//
// words      interval tier: each word as written, from the start of its
//            first phone to the end of its last one (pauses excluded).
//            A phone belongs to the last word whose mark is at or before
//            the phone's start: eSpeak NG gives a word's mark up to some
//            50 ms before its first phone, inside the last vowel of the word
//            before, so the mark itself is no boundary. A word without a
//            phone of its own (an engine that gives only word marks) runs
//            from its mark to the next word's mark, the next phone or the
//            end of the speech, whichever comes first.
// syllables  interval tier: the phones of each syllable, their IPA labels
//            joined. Syllables are found within each word, after the rule in
//            Syllables.h. A silent phone inside a word (eSpeak NG has them in
//            "здравствуйте", "бодрствовать") splits nothing and belongs to
//            the syllable around it. A word without a vowel ("в", "к", "с")
//            joins the following word's first syllable when no pause lies
//            between them, else the preceding word's last, else stands
//            alone. With explicit syllables given (a generated pseudo-word),
//            those are used instead.
// phones     interval tier: each phone's IPA label, from its mark to the next
//            phone's mark; the last ends where the engine's samples end.
// stress     point tier: a point at the middle of each phone marked
//            stressed, labelled with that phone's IPA label. The middle
//            rather than the start, so that a point never sits on a
//            boundary: Praat's "Get interval at time" on the phones tier
//            finds the vowel itself.
//
// Every interval tier covers 0 to the file's duration; stretches where
// nothing is said (pauses, leading and trailing silence) are intervals with
// an empty label, and neighbouring empty intervals are one. Boundaries are
// file samples (k / outRate): whatever lasts no whole sample in the file
// (a zero-length phone, marks past the end of the engine's samples or cut
// off with the leading silence) is left out. Marks may come in any order;
// ties keep the order given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Engine.h"
#include "SampleMap.h"
#include "TextGrid.h"

namespace timing {

inline constexpr const char* kWordsTier = "words";
inline constexpr const char* kSyllablesTier = "syllables";
inline constexpr const char* kPhonesTier = "phones";
inline constexpr const char* kStressTier = "stress";

// A syllable given from outside: it begins at the `firstPhone`-th Phone
// mark (counting Phone marks only, pauses included, from 0, in the order
// given) and runs to the next one's first phone.
struct Syllable {
  std::size_t firstPhone = 0;
  std::string label;  // empty: its phones' labels joined
};

// `marks`: one text's, at the engine's rate. `engineSamples`: how many
// samples the engine gave for it (where its last phone ends). `syllables`:
// empty for the rule, else in strictly increasing order of firstPhone.
// Throws an input error when the file has no sample (Praat cannot hold a
// grid of no duration) and std::invalid_argument for syllables out of order.
TextGrid BuildTextGrid(std::span<const engines::Mark> marks, std::int64_t engineSamples, const SampleMap& map,
                       std::span<const Syllable> syllables = {});

}  // namespace timing
