// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lexicon.h"

#include <hunspell/hunspell.hxx>

#include <filesystem>

#include "Error.h"

namespace lexicon {

// Folders are tried in order, and the first one holding both files is used even when a later one
// would also do.
Lexicon::Lexicon(const std::vector<std::string>& folders, const std::string& name) {
  std::string looked;
  for (const std::string& folder : folders) {
    const std::filesystem::path base = std::filesystem::path(folder) / name;
    const std::string aff = base.string() + ".aff", dic = base.string() + ".dic";
    // The error code swallows filesystem errors, so an unreadable folder counts as one without the
    // dictionary.
    std::error_code ec;
    if (std::filesystem::is_regular_file(aff, ec) && std::filesystem::is_regular_file(dic, ec)) {
      hunspell_ = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
      // IsWord receives UTF-8, so a dictionary in any other encoding is refused rather than
      // misread.
      if (hunspell_->get_dict_encoding() != "UTF-8")
        throw kelvora::WorldError(kelvora::Format(kelvora::Tr("The dictionary {1} is not in UTF-8 ({2})"),
                                                  kelvora::Quote(dic), hunspell_->get_dict_encoding()));
      return;
    }
    // The tried folders are joined for the message, e.g. "a, b".
    looked += (looked.empty() ? "" : ", ") + folder;
  }
  throw kelvora::WorldError(
      kelvora::Format(kelvora::Tr("The Russian Hunspell dictionary {1} was not found (looked in: "
                                  "{2}). Install it (on Debian: sudo apt-get install hunspell-ru)"),
                      kelvora::Quote(name + ".dic"), looked));
}

Lexicon::~Lexicon() = default;

// `hunspell_` is never null here, since the constructor either sets it or throws.
bool Lexicon::IsWord(const std::string& word) const { return hunspell_->spell(word); }

}  // namespace lexicon
