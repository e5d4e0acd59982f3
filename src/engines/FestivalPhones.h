// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The phones of Festival's Russian voice msu_ru_nsh in IPA.

#include <optional>
#include <string_view>

namespace engines {

struct FestivalPhone {
  std::string_view ipa;  // empty for the pause
  bool vowel = false;
};

// `name` as the voice's phone set (msu_ru) spells it, e.g. "aa", "zh", "pau";
// nothing for a name the phone set does not have.
std::optional<FestivalPhone> MsuRuPhone(std::string_view name);

}  // namespace engines
