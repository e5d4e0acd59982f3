// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Russian letters to sounds, for a word whose stress is known, and the
// sounds written out as IPA and as eSpeak NG phoneme input.
//
// The conversion runs in two steps. ToPhonemic reads the letters into what
// does not depend on the stress: every consonant as it will sound (soft or
// hard, voiced or not, j where an iotated vowel or ь/ъ gives one) and every
// vowel as the vowel its letter stands for. Pronounce then reduces the
// vowels by where they stand relative to the stress. Two words sound alike
// with the stress on the same syllable exactly when their phonemic strings
// agree in every consonant and in the stressed vowel, and every unstressed
// vowel of one reduces to the sound of the other's (VowelSound says which
// vowels do); the pseudo-word generator relies on that.
//
// What the rules do (standard Moscow pronunciation, read from the spelling):
//   softness    a consonant before е ё и ю я ь is soft; ж ш ц are always
//               hard, ч щ й always soft; before ъ, э and consonants hard.
//   j           е ё ю я stand for j + vowel at the start of a word, after a
//               vowel and after ь or ъ; и and о after ь too (соловьи, бульон).
//   voicing     a word-final obstruent is voiceless; an obstruent takes the
//               voicing of the obstruent after it (лодка, сделать, вокзал),
//               except that в, itself assimilated, changes nothing before it
//               (свет). ь between them does not stop it (просьба).
//   clusters    сч зч жч сщ зщ sound as щ; с з before ш ж as ш ж; т(ь)ся at
//               the end as ц + а; г before к ч as х; the silent consonant of
//               стн здн лнц рдц вств is dropped.
//   vowels      stressed: а о у э ы и as a o u ɛ ɨ i, е as e (ɛ after ж ш ц),
//               ё as o. Unstressed after a hard consonant: а о as ɐ in the
//               syllable right before the stress and ə elsewhere; е и ы as ɨ.
//               At the start of a word or after a vowel: а о as ɐ; е э и as ɪ.
//               After a soft consonant or j: а е и о я as ɪ, but а я as ə at
//               the end of the word. у ю unstressed as ʊ everywhere.
// Not done: the spellings a dictionary has to know (-ого as -ово, что as
// што, soft consonants before soft ones, long consonants), which this
// library cannot tell from pseudo-words.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace russian {

// The sounds of the converter. Consonants come first; a soft consonant is
// the same sound with Phone::soft set.
enum class Sound : std::uint8_t {
  P, B, T, D, K, G, F, V, S, Z,
  Sh,     // ш  ʂ
  Zh,     // ж  ʐ
  X,      // х  x
  Gh,     // ɣ: х before a voiced obstruent
  Ts,     // ц  t͡s
  Dz,     // d͡z: ц before a voiced obstruent
  Ch,     // ч  t͡ɕ
  Dj,     // d͡ʑ: ч before a voiced obstruent
  Shch,   // щ  ɕː
  Zhj,    // ʑː: щ before a voiced obstruent
  M, N, L, R,
  J,      // й  j
  // Vowels as spoken.
  A,      // a   stressed а я
  O,      // o   stressed о ё
  U,      // u   stressed у ю
  E,      // e   stressed е after a soft consonant or j
  Eh,     // ɛ   stressed э, and е after ж ш ц
  I,      // i   stressed и
  Y,      // ɨ   ы; и е after ж ш ц
  Ax,     // ɐ   unstressed а о right before the stress or at the start
  Schwa,  // ə   unstressed а о elsewhere; а я at the end after a soft consonant
  Ih,     // ɪ   unstressed а е и я after a soft consonant; е и э at the start
  Uh,     // ʊ   unstressed у ю
};
inline constexpr int kSoundCount = static_cast<int>(Sound::Uh) + 1;

bool IsVowel(Sound s);
// p b t d k g f v s z ʂ ʐ x ɣ and the affricates and щ: what voicing affects.
bool IsObstruent(Sound s);
// ч щ й and their voiced twins are soft by nature.
bool IsAlwaysSoft(Sound s);

struct Phone {
  Sound sound = Sound::A;
  bool soft = false;      // a palatalised consonant
  bool stressed = false;  // the vowel that carries the word's stress
  friend bool operator==(const Phone&, const Phone&) = default;
};
using Phones = std::vector<Phone>;

// The vowel a letter stands for, before reduction.
enum class Vowel : std::uint8_t { A, O, U, E, I, Y };
inline constexpr int kVowelCount = 6;

// A phonemic string holds one byte per symbol: a consonant as
// ConsonantCode(sound, soft), a vowel as VowelCode(vowel). Bytes stay below
// kPhonemicSymbols, so they can label a small automaton.
using Phonemic = std::vector<std::uint8_t>;
inline constexpr std::uint8_t kFirstVowelCode = 2 * static_cast<int>(Sound::J) + 2;
inline constexpr int kPhonemicSymbols = kFirstVowelCode + kVowelCount;

constexpr std::uint8_t ConsonantCode(Sound s, bool soft) {
  return static_cast<std::uint8_t>(2 * static_cast<int>(s) + (soft ? 1 : 0));
}
constexpr std::uint8_t VowelCode(Vowel v) { return static_cast<std::uint8_t>(kFirstVowelCode + static_cast<int>(v)); }
constexpr bool IsVowelCode(std::uint8_t code) { return code >= kFirstVowelCode; }
constexpr Vowel VowelOf(std::uint8_t code) { return static_cast<Vowel>(code - kFirstVowelCode); }
constexpr Sound ConsonantOf(std::uint8_t code) { return static_cast<Sound>(code / 2); }
constexpr bool SoftOf(std::uint8_t code) { return (code & 1) != 0; }

// Reads a word of lower-case letters (russian::WordLetters) as described
// above. Letters that cannot stand where they do (ь at the start, ъ before
// а) add nothing.
Phonemic ToPhonemic(std::u32string_view letters);

// What a vowel reduces with.
enum class VowelContext {
  Initial,  // at the start of the word or right after a vowel
  Hard,     // after a hard consonant
  Soft,     // after a soft consonant or j
};
enum class VowelPlace {
  Stressed,
  FirstPretonic,  // the syllable right before the stressed one
  Other,
};
VowelContext ContextAt(std::span<const std::uint8_t> phonemic, std::size_t vowelAt);
Sound VowelSound(Vowel v, VowelContext context, VowelPlace place, bool wordFinal);

// The sounds of a phonemic string with the stress on vowel number `stress`
// (0-based). With -1 no vowel is stressed and none counts as right before
// the stress. Throws std::out_of_range for a vowel the string does not have.
Phones Pronounce(std::span<const std::uint8_t> phonemic, int stress);

// Pronounce(ToPhonemic(letters), stress).
Phones Transcribe(std::u32string_view letters, int stress);

// IPA in UTF-8: soft consonants with ʲ, hard л as ɫ, affricates with a tie
// bar, ˈ before the stressed syllable (syllables divided as in
// Syllables.h). "пак+ута" gives "pɐˈkutə".
std::string Ipa(const Phones& phones);

// Input for eSpeak NG 1.51's Russian voice, to be synthesised with
// espeakPHONEMES: "[[p|a|k|'u|t|@]]". Codes are eSpeak's own Russian ones
// ("C;" soft, "'" before the stressed vowel, "a @ I y u" reduced vowels),
// joined with '|' so that two codes never read as a longer one (t + s is not
// ts). Where eSpeak cannot keep a consonant soft (before a consonant, j or
// the end of the word it drops the ';') the nearest it has is written: n#
// and l^ for soft n and l, r; plus its silent I^ for soft r, and the hard
// consonant for soft p b f v k g x, as eSpeak reads степь and пьёт itself.
// eSpeak inserts its own short vowel before r after a consonant.
std::string EspeakPhonemes(const Phones& phones);

// `text` for eSpeak NG with the program's stress notation honoured: every
// Russian word with a '+' in it becomes its EspeakPhonemes, the rest is left
// as it is (eSpeak reads it as text; "2+2" and "C++" too). Throws an input
// error quoting a word whose mark is misplaced (ParseMarked, StressOf).
std::string EspeakText(std::string_view text);

}  // namespace russian
