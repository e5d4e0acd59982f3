// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A user's text made fit for the front end of Festival's Russian voice.
// Its tokenizer knows ASCII punctuation only and its letter-to-sound rules
// stop the whole text at the first character they have no rule for, a '.'
// inside a token included. So typographic punctuation and spaces become
// their ASCII kin, punctuation inside a token is set apart, signs the voice
// has no word for (@, №, emoji) part words silently, a decomposed й or ё is
// composed, and other diacritics and invisible characters go. Letters are left alone: which ones the voice can read is
// its own business (the engine asks it).

#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"

namespace engines {

// The longest run of non-blank characters the voice is given, far beyond
// any word. Festival's Scheme recursion overflows its stack a few thousand
// letters into one word, its letter-to-sound rules slow down with the square
// of the length, and a sentence of such words is one piece of sound.
inline constexpr std::size_t kFestivalMaxWord = 200;

// Throws kelvora::InputError for a '+' that does not stand before a vowel
// letter, a word with two of them (with `stressMarked`), and a word longer
// than kFestivalMaxWord. Without `stressMarked` a '+' is a blank.
std::string FestivalReadable(const Text& text);

// The distinct characters of a FestivalReadable text whose reading only the
// voice knows: all but ASCII and the Russian letters.
std::vector<std::string> FestivalLettersToAsk(std::string_view readable);
// The first word of a FestivalReadable text that holds `letter`.
std::string FestivalWordWith(std::string_view readable, std::string_view letter);

}  // namespace engines
