// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's stress notation: a '+' right before the vowel letter that
// carries the word's stress, as in "пак+ута". It survives list files, shells
// and file names better than the combining acute, which eSpeak NG ignores.
// Syllables and stress positions count vowel letters: "пак+ута" has three
// syllables, stressed on the second (index 1 here, 0-based).

#include <optional>
#include <string>
#include <string_view>

namespace russian {

inline constexpr char kStressMark = '+';

struct MarkedWord {
  std::u32string letters;  // lower case, marks removed
  int stress = -1;         // 0-based index of the stressed vowel; -1 when unmarked
};

// Reads one word in the notation. Capitals are lowered. Throws an input
// error quoting the word when it holds anything but Russian letters and
// marks, when a mark does not stand right before a vowel letter, or when it
// has two marks.
MarkedWord ParseMarked(std::string_view word);

// `text` with every '+' that stands right before a Russian vowel letter
// (either case) removed; everything else byte for byte. The file name of a
// marked word is StripMarks of it.
std::string StripMarks(std::string_view text);

// Whether `text` has a '+' right before a Russian vowel letter.
bool HasMarks(std::string_view text);

// The word in the notation: '+' inserted before vowel number `stress`
// (0-based); the letters alone when stress is -1. Throws std::out_of_range
// when the word has no such vowel.
std::string Mark(std::u32string_view letters, int stress);

// Vowel letters in the word: its syllables.
int CountSyllables(std::u32string_view letters);

// Code-unit index in `letters` of vowel number `vowel` (0-based), or npos.
std::size_t VowelPosition(std::u32string_view letters, int vowel);

// The stress the spelling itself fixes: the vowel ё (always stressed in
// Russian; with several, none is implied), or the only vowel of a
// one-syllable word. Empty when the spelling leaves it open.
std::optional<int> ImpliedStress(std::u32string_view letters);

// The stress of a parsed word: its mark, else ImpliedStress. Throws an input
// error quoting the word when neither says, or when the mark contradicts
// a ё (ё is stressed wherever it is written).
int StressOf(const MarkedWord& word);

}  // namespace russian
