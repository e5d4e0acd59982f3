// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one error type of the program. Every failure says whose fault it is:
// the input (a value, a line, a file the user gave) or the world (the disk,
// the audio server, the engine). The window shows either in a box; the
// command line exits with 2 for the first and 1 for the second. Messages
// are written in English and shown in the user's language (I18n.h).

#include <stdexcept>
#include <string>
#include <string_view>

#include "I18n.h"

namespace kelvora {

enum class Fault { Input, World };

class Error : public std::runtime_error {
 public:
  Error(Fault fault, const std::string& message) : std::runtime_error(message), fault_(fault) {}
  Fault fault() const { return fault_; }

 private:
  Fault fault_;
};

inline Error InputError(const std::string& message) { return Error(Fault::Input, message); }
inline Error WorldError(const std::string& message) { return Error(Fault::World, message); }

// The user stopped the work. Not a failure: the edges end the work quietly.
class Stopped : public std::exception {
 public:
  const char* what() const noexcept override { return Tr("Stopped"); }
};

// A value as it appears inside a message: in the language's quotes (“” in
// English, «» in Russian), cut after `maxChars` characters (UTF-8 aware)
// with "…", so a megabyte line stays readable.
std::string Quote(std::string_view value, std::size_t maxChars = 80);

}  // namespace kelvora
