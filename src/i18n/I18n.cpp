// SPDX-License-Identifier: GPL-3.0-or-later
#include "I18n.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>

namespace kelvora {
namespace {

constexpr const char* kDomain = "kelvora";

// The folder of catalogues (<folder>/<language>/LC_MESSAGES/kelvora.mo).
// A program run from the build tree, as every test runs, reads the build
// tree's catalogues: an installed Kelvora may be older or newer. An
// installed program lives in <libdir>/kelvora and finds them from its own
// folder by the configured layout, so a package, a DESTDIR tree and a
// moved prefix all find theirs; the configured folder itself is the last
// resort when /proc cannot say where the program is.
std::string CatalogueFolder() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return KELVORA_INSTALLED_LOCALEDIR;
  const std::string program(self, static_cast<std::size_t>(n));
  if (program.starts_with(KELVORA_BUILD_TREE "/")) return KELVORA_BUILD_LOCALEDIR;
  return program.substr(0, program.rfind('/') + 1) + KELVORA_LOCALEDIR_FROM_PROGRAM;
}

}  // namespace

void UseUserLanguage() {
  std::setlocale(LC_ALL, "");
  // printf's %f and strtod follow LC_NUMERIC: a comma in a manifest or a
  // TextGrid would break every reader of them.
  std::setlocale(LC_NUMERIC, "C");
  static const std::string folder = CatalogueFolder();
  ::bindtextdomain(kDomain, folder.c_str());
  // Messages are UTF-8 inside, whatever the terminal's locale says.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Tr(const char* english) { return ::dgettext(kDomain, english); }

namespace detail {

std::string Substitute(std::string_view pattern, std::span<const std::string> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
        pattern[i + 2] == '}') {
      const auto k = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (k < args.size()) {
        out += args[k];
        i += 2;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace detail

}  // namespace kelvora
