// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages in the user's language, with GNU gettext. The sources say every
// message in English and mark it with Tr() (N_() marks one that is looked up
// later, where it is used); xgettext collects them into po/kelvora.pot and
// po/<language>.po holds a language's words. Values go in through Format's
// numbered places, which a translation may move and reorder: a sentence
// glued together from pieces could not be translated.

#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace kelvora {

// What each program does before it says anything (kelvora-cli's main, the
// window's application, the tests' mains): messages and characters as the
// environment's locale has them (LANG, LC_ALL, LC_MESSAGES, LANGUAGE), but
// numbers always in the C locale, the way files and options write them, and
// the program's catalogues found. Calling it again does no harm.
void UseUserLanguage();

// `english` in the user's language, or as it is without a translation.
const char* Tr(const char* english);

namespace detail {

inline std::string FormatArg(std::string_view s) { return std::string(s); }
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char32_t>) std::string FormatArg(T n) {
  return std::to_string(n);
}
std::string Substitute(std::string_view pattern, std::span<const std::string> args);

}  // namespace detail

// `pattern` with {1}, {2}, … replaced by the arguments, each wherever it
// stands: strings as they are, integers in digits. A value is never looked
// at again, so a "{2}" inside a quoted line stays as the user wrote it.
template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  const std::array<std::string, sizeof...(Args)> list{detail::FormatArg(args)...};
  return detail::Substitute(pattern, list);
}

}  // namespace kelvora

// Marks a message for xgettext where it is only named; Tr() it when used.
#define N_(english) english
