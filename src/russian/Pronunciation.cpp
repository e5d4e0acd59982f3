// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pronunciation.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <stdexcept>

#include "Letters.h"
#include "Stress.h"
#include "Syllables.h"

namespace russian {

// Relies on the order of Sound: every vowel is declared after J, starting with A.
bool IsVowel(Sound s) { return s >= Sound::A; }

// Obstruents are the twenty sounds declared before M, P through Zhj.
bool IsObstruent(Sound s) { return s < Sound::M; }

bool IsAlwaysSoft(Sound s) {
  return s == Sound::Ch || s == Sound::Dj || s == Sound::Shch || s == Sound::Zhj || s == Sound::J;
}

namespace {

// Voiceless and voiced twins side by side: P B, T D, ... Shch Zhj.
bool IsVoiced(Sound s) { return IsObstruent(s) && static_cast<int>(s) % 2 == 1; }
// Each voiceless obstruent sits at an even index with its voiced twin right after it, so setting
// the low bit voices it: T (2) gives D (3), X (12) gives Gh (13). Sonorants and vowels pass
// unchanged.
Sound Voiced(Sound s) { return IsObstruent(s) ? static_cast<Sound>(static_cast<int>(s) | 1) : s; }
// Clearing the low bit gives the voiceless twin: Z (9) gives S (8).
Sound Voiceless(Sound s) { return IsObstruent(s) ? static_cast<Sound>(static_cast<int>(s) & ~1) : s; }

// Called only for consonant letters that are not dropped, so the default case is reached by щ
// alone.
Sound ConsonantSound(char32_t c) {
  switch (c) {
    case U'б': return Sound::B;
    case U'в': return Sound::V;
    case U'г': return Sound::G;
    case U'д': return Sound::D;
    case U'ж': return Sound::Zh;
    case U'з': return Sound::Z;
    case U'й': return Sound::J;
    case U'к': return Sound::K;
    case U'л': return Sound::L;
    case U'м': return Sound::M;
    case U'н': return Sound::N;
    case U'п': return Sound::P;
    case U'р': return Sound::R;
    case U'с': return Sound::S;
    case U'т': return Sound::T;
    case U'ф': return Sound::F;
    case U'х': return Sound::X;
    case U'ц': return Sound::Ts;
    case U'ч': return Sound::Ch;
    case U'ш': return Sound::Sh;
    default: return Sound::Shch;  // щ
  }
}

// The letters after a consonant that palatalise it; э, ъ and consonants leave it hard.
bool Softens(char32_t next) {
  return next == U'е' || next == U'ё' || next == U'и' || next == U'ю' || next == U'я' || next == U'ь';
}

bool AlwaysHard(Sound s) { return s == Sound::Zh || s == Sound::Sh || s == Sound::Ts; }

// An iotated letter gives the same vowel as its plain partner; the j it may add is emitted by
// ToPhonemic. Called only with vowel letters, so the default is ы.
Vowel VowelOfLetter(char32_t c) {
  switch (c) {
    case U'а': case U'я': return Vowel::A;
    case U'о': case U'ё': return Vowel::O;
    case U'у': case U'ю': return Vowel::U;
    case U'е': case U'э': return Vowel::E;
    case U'и': return Vowel::I;
    default: return Vowel::Y;  // ы
  }
}

// One sound before encoding, kept as a struct so that the voicing pass can still change the
// consonant before it becomes a byte.
struct Symbol {
  bool vowel = false;
  Sound sound = Sound::A;
  bool soft = false;
  Vowel v = Vowel::A;
};

// Whether the consonant letter at `i` is silent in its cluster.
bool Silent(std::u32string_view w, std::size_t i) {
  // Positions past the end read as 0, which matches no letter, so the cluster checks simply fail
  // at the word's end.
  const auto at = [&](std::size_t k) -> char32_t { return k < w.size() ? w[k] : 0; };
  const char32_t prev = i > 0 ? w[i - 1] : 0, next = at(i + 1);
  // Only the middle letter of each cluster is dropped; its neighbours are still read as usual.
  switch (w[i]) {
    case U'т': return prev == U'с' && next == U'н';                                  // честный
    case U'д': return (prev == U'з' && next == U'н') || (prev == U'р' && next == U'ц');  // поздно, сердце
    case U'л': return next == U'н' && at(i + 2) == U'ц';                              // солнце
    case U'в': return next == U'с' && at(i + 2) == U'т' && at(i + 3) == U'в';        // чувство
    default: return false;
  }
}

}  // namespace

Phonemic ToPhonemic(std::u32string_view w) {
  std::vector<Symbol> out;
  out.reserve(w.size() + 2);
  const std::size_t n = w.size();
  const auto at = [&](std::size_t k) -> char32_t { return k < n ? w[k] : 0; };
  const auto consonant = [&](Sound s, bool soft) { out.push_back(Symbol{false, s, soft, Vowel::A}); };
  const auto vowel = [&](Vowel v) { out.push_back(Symbol{true, Sound::A, false, v}); };

  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = w[i], prev = i > 0 ? w[i - 1] : 0, next = at(i + 1);
    if (IsVowelLetter(c)) {
      const bool afterSign = prev == U'ь' || prev == U'ъ';
      // prev is 0 at the start of the word, so an iotated first letter gets its j.
      const bool iotate = prev == 0 || IsVowelLetter(prev) || afterSign;
      if (IsIotatedLetter(c) && iotate) consonant(Sound::J, true);
      else if ((c == U'и' || c == U'о') && prev == U'ь') consonant(Sound::J, true);
      // и after ж ш ц is read as ы; the consonant before it stays hard because AlwaysHard holds
      // for them.
      if (c == U'и' && (prev == U'ж' || prev == U'ш' || prev == U'ц')) vowel(Vowel::Y);
      else vowel(VowelOfLetter(c));
      continue;
    }
    if (!IsConsonantLetter(c)) continue;  // ь ъ: their work is done by their neighbours
    // Matches only at the end of the word. The т gives one hard ц and i jumps to n - 2, so the
    // loop's ++i lands on the final я: for "ться" the ь and с are skipped, for "тся" the с. The я
    // then follows a consonant letter and gets no j.
    if (c == U'т' && (w.substr(i) == U"тся" || w.substr(i) == U"ться")) {
      consonant(Sound::Ts, false);
      i = n - 2;  // on to the я
      continue;
    }
    // One soft щ stands for both letters, so the second is skipped.
    if ((c == U'с' || c == U'з' || c == U'ж') && (next == U'ч' || next == U'щ')) {
      consonant(Sound::Shch, true);
      ++i;
      continue;
    }
    if (Silent(w, i)) continue;
    Sound s = ConsonantSound(c);
    // The assimilated sound is ш or ж, which AlwaysHard keeps hard whatever follows.
    if ((c == U'с' || c == U'з') && (next == U'ш' || next == U'ж')) s = c == U'с' ? Sound::Sh : Sound::Zh;
    if (c == U'г' && (next == U'к' || next == U'ч')) s = Sound::X;
    // Softness is judged from the next letter, so a ь right after the consonant softens it, and ж
    // ш ц stay hard even before и or ь.
    const bool soft = IsAlwaysSoft(s) || (!AlwaysHard(s) && Softens(next));
    consonant(s, soft);
  }

  // Voicing, from the end: a word ends voiceless, and each obstruent takes
  // the voicing of the obstruent after it; в takes it but passes none on.
  enum class Next { Nothing, Voiced, Voiceless } state = Next::Voiceless;
  // The state starts as Voiceless, so the last obstruent of the word is devoiced; a vowel or
  // sonorant sets Nothing, leaving the obstruent before it as spelled. ь and ъ produced no symbol,
  // so obstruents on both sides of them still meet (просьба). For лодка: а sets Nothing, к sets
  // Voiceless, д becomes т.
  for (std::size_t k = out.size(); k-- > 0;) {
    Symbol& s = out[k];
    if (s.vowel || !IsObstruent(s.sound)) {
      state = Next::Nothing;
      continue;
    }
    if (state == Next::Voiceless) s.sound = Voiceless(s.sound);
    else if (state == Next::Voiced) s.sound = Voiced(s.sound);
    // Only a в still voiced after this step stops the spread; a в devoiced to ф passes
    // voicelessness on like any ф.
    if (s.sound == Sound::V) state = Next::Nothing;
    else state = IsVoiced(s.sound) ? Next::Voiced : Next::Voiceless;
  }

  Phonemic codes;
  codes.reserve(out.size());
  // The voicing pass above is the last step that changes a sound; from here the bytes carry
  // everything Pronounce needs.
  for (const Symbol& s : out) codes.push_back(s.vowel ? VowelCode(s.v) : ConsonantCode(s.sound, s.soft));
  return codes;
}

VowelContext ContextAt(std::span<const std::uint8_t> phonemic, std::size_t vowelAt) {
  // The symbol before the vowel decides: none or a vowel gives Initial, else the consonant's soft
  // bit; j is always emitted soft, so a vowel after j counts as Soft. vowelAt must index a vowel
  // inside the string.
  if (vowelAt == 0 || IsVowelCode(phonemic[vowelAt - 1])) return VowelContext::Initial;
  return SoftOf(phonemic[vowelAt - 1]) ? VowelContext::Soft : VowelContext::Hard;
}

Sound VowelSound(Vowel v, VowelContext context, VowelPlace place, bool wordFinal) {
  if (place == VowelPlace::Stressed) {
    switch (v) {
      case Vowel::A: return Sound::A;
      case Vowel::O: return Sound::O;
      case Vowel::U: return Sound::U;
      // Stressed е is e only after a soft consonant or j; after a hard one (ж ш ц) or in Initial
      // context it is ɛ.
      case Vowel::E: return context == VowelContext::Soft ? Sound::E : Sound::Eh;
      case Vowel::I: return Sound::I;
      case Vowel::Y: return Sound::Y;
    }
  }
  // у ю and ы reduce the same way in every context, so they are settled before the context is
  // looked at.
  if (v == Vowel::U) return Sound::Uh;
  if (v == Vowel::Y) return Sound::Y;
  switch (context) {
    case VowelContext::Soft:
      // After a soft consonant or j only an а or я at the very end becomes ə; е и о and a
      // non-final а or я give ɪ.
      return v == Vowel::A && wordFinal ? Sound::Schwa : Sound::Ih;
    case VowelContext::Initial:
      // In Initial context а о give ɐ and е э и give ɪ, whatever the place.
      return v == Vowel::A || v == Vowel::O ? Sound::Ax : Sound::Ih;
    case VowelContext::Hard:
      // After a hard consonant е and и give ɨ. In "пак+ута" the first а is right before the stress
      // and gives ɐ, the last gives ə.
      if (v == Vowel::A || v == Vowel::O) return place == VowelPlace::FirstPretonic ? Sound::Ax : Sound::Schwa;
      return Sound::Y;
  }
  return Sound::Schwa;
}

Phones Pronounce(std::span<const std::uint8_t> phonemic, int stress) {
  Phones phones;
  phones.reserve(phonemic.size());
  // Counts the vowels met so far, so it is the index each vowel's place is compared against.
  int vowel = 0;
  for (std::size_t i = 0; i < phonemic.size(); ++i) {
    const std::uint8_t code = phonemic[i];
    if (!IsVowelCode(code)) {
      phones.push_back(Phone{ConsonantOf(code), SoftOf(code), false});
      continue;
    }
    // For пакута with stress 1: vowel 0 is FirstPretonic, vowel 1 Stressed, vowel 2 Other, giving
    // p ɐ k u t ə.
    const VowelPlace place = vowel == stress                            ? VowelPlace::Stressed
                             : stress >= 0 && vowel == stress - 1 ? VowelPlace::FirstPretonic
                                                                     : VowelPlace::Other;
    // wordFinal holds only when the vowel is the last symbol, so a trailing consonant keeps a soft
    // а from becoming ə.
    phones.push_back(Phone{VowelSound(VowelOf(code), ContextAt(phonemic, i), place, i + 1 == phonemic.size()),
                           false, place == VowelPlace::Stressed});
    ++vowel;
  }
  // The vowel count is known only after the loop, so a stress past the last vowel is caught here
  // and the phones built are discarded.
  if (stress >= vowel) throw std::out_of_range("no such vowel to stress");
  return phones;
}

Phones Transcribe(std::u32string_view letters, int stress) { return Pronounce(ToPhonemic(letters), stress); }

namespace {

// Indexed by Sound, one entry per enumerator in declaration order; any change to the order of
// Sound must be mirrored here and in kEspeak.
constexpr std::array<const char*, kSoundCount> kIpa{
    "p", "b", "t", "d", "k", "ɡ", "f", "v", "s", "z", "ʂ", "ʐ", "x", "ɣ", "t͡s", "d͡z", "t͡ɕ", "d͡ʑ", "ɕː", "ʑː",
    "m", "n", "l", "r", "j", "a", "o", "u", "e", "ɛ", "i", "ɨ", "ɐ", "ə", "ɪ", "ʊ"};

constexpr std::array<const char*, kSoundCount> kEspeak{
    "p", "b", "t", "d", "k", "g", "f", "v", "s", "z", "S", "Z", "x", "Q", "ts", "dz", "tS;", "dZ;", "S;", "Z;",
    "m", "n", "l", "r", "j", "A", "o", "u", "e", "E", "i", "y", "a", "@", "I", "u"};

// Sounds from M on other than J count as sonorants; the only caller passes consonants alone.
ConsonantKind KindOf(Sound s) {
  if (s == Sound::J) return ConsonantKind::J;
  if (s >= Sound::M) return ConsonantKind::Sonorant;
  return ConsonantKind::Obstruent;
}

// Index of the first phone of the stressed syllable, or npos.
std::size_t StressedSyllableStart(const Phones& phones) {
  // Index of the latest vowel before the stressed one.
  std::size_t lastNucleus = std::string::npos;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    if (!IsVowel(phones[i].sound)) continue;
    if (phones[i].stressed) {
      // With the stress on the first vowel, the mark goes before the whole word, leading
      // consonants included.
      if (lastNucleus == std::string::npos) return 0;
      std::vector<ConsonantKind> between;
      for (std::size_t k = lastNucleus + 1; k < i; ++k) between.push_back(KindOf(phones[k].sound));
      // ConsonantsClosing tells how many consonants stay with the preceding syllable; the stressed
      // one starts right after them. In pɐkutə the lone k moves to the stressed syllable, giving
      // index 2.
      return lastNucleus + 1 + static_cast<std::size_t>(ConsonantsClosing(between));
    }
    lastNucleus = i;
  }
  // With no stressed vowel npos matches no index, so Ipa writes no ˈ.
  return std::string::npos;
}

}  // namespace

std::string Ipa(const Phones& phones) {
  const std::size_t stressAt = StressedSyllableStart(phones);
  std::string out;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    const Phone& p = phones[i];
    if (i == stressAt) out += "ˈ";
    // Hard л gets its own symbol with nothing appended; soft л falls through to l plus ʲ.
    if (p.sound == Sound::L && !p.soft) {
      out += "ɫ";
      continue;
    }
    out += kIpa[static_cast<std::size_t>(p.sound)];
    // The IPA symbols of ч щ й and their twins are palatal already, so they take no ʲ.
    if (p.soft && !IsAlwaysSoft(p.sound)) out += "ʲ";
  }
  return out;
}

std::string EspeakPhonemes(const Phones& phones) {
  std::string out = "[[";
  for (std::size_t i = 0; i < phones.size(); ++i) {
    const Phone& p = phones[i];
    if (i > 0) out += '|';
    if (p.stressed) out += '\'';
    const std::string_view code = kEspeak[static_cast<std::size_t>(p.sound)];
    // eSpeak's o after a soft consonant is its fronted 8, as in its own ёлка.
    if (p.sound == Sound::O && p.stressed && i > 0 && phones[i - 1].soft) {
      out += '8';
      continue;
    }
    out += code;
    // Vowels, hard consonants and always-soft ones are finished here; ч щ and their twins already
    // end in ';' in kEspeak, and j takes none.
    if (!p.soft || IsAlwaysSoft(p.sound)) continue;
    // Its "C;" is C plus a palatal glide that it drops before anything but
    // a vowel. Only s t d m z have soft phonemes of their own; n and l have
    // palatal ones; r takes a silent i as in eSpeak's own царь; the rest
    // cannot be soft there and go hard, as in its own степь or пьёт.
    const bool beforeVowel = i + 1 < phones.size() && IsVowel(phones[i + 1].sound);
    // Before a vowel every soft consonant keeps its ';', whatever it is.
    if (beforeVowel) {
      out += ';';
      continue;
    }
    switch (p.sound) {
      case Sound::S: case Sound::T: case Sound::D: case Sound::M: case Sound::Z:
        out += ';';
        break;
      case Sound::N:
        out += '#';
        break;
      case Sound::L:
        out += '^';
        break;
      case Sound::R:
        out += ";|I^";
        break;
      default:
        break;
    }
  }
  // Closes the brackets and returns the finished string.
  return out += "]]";
}

std::string EspeakText(std::string_view text) {
  // Bytes of the code point at `at`, and whether it belongs to a word.
  const auto step = [&](std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Length from the UTF-8 lead byte; the min below keeps a sequence cut off at the end of the
    // text inside it.
    const std::size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    const std::u32string c = Decode(text.substr(at, len));
    // '+' counts as a word character, so a mark stays within the run of the word it belongs to.
    const bool inWord = !c.empty() && (c[0] == U'+' || IsLetter(c[0]));  // Decode lowers capitals
    return std::pair{std::min(len, text.size() - at), inWord};
  };
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size()) {
      const auto [len, inWord] = step(end);
      if (!inWord) break;
      end += len;
    }
    // A code point outside any word is copied as it is.
    if (end == at) {
      out.append(text.substr(at, step(at).first));
      at += step(at).first;
      continue;
    }
    const std::string_view word = text.substr(at, end - at);
    // A '+' among letters is meant as a mark; ParseMarked says when it is misplaced.
    const bool marked = word.find(kStressMark) != std::string_view::npos &&
                        word.find_first_not_of(kStressMark) != std::string_view::npos;
    if (marked) {
      const MarkedWord parsed = ParseMarked(word);
      // Either call throws for a misplaced mark or one that contradicts a ё.
      out += EspeakPhonemes(Transcribe(parsed.letters, StressOf(parsed)));
    } else {
      out.append(word);
    }
    at = end;
  }
  return out;
}

}  // namespace russian
