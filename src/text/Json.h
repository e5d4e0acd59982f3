// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace text {

// `s` (UTF-8) as a JSON string, quotes included.
std::string JsonString(const std::string& s);

}  // namespace text
