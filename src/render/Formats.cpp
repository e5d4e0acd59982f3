// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formats.h"

#include "Error.h"
#include <string>

namespace render {

// The index is checked before out is touched, so a rejected index leaves the format as it was.
void ApplyFormat(SpeechLib::TSpFileStream& out, int index) {
  if (index < 0 || index >= static_cast<int>(FormatTypes.size()))
    throw kelvora::InputError("Индекс формата вне допустимых пределов (" + std::to_string(index) +
                            "): выберите формат из списка");
  out.Format().Type(FormatTypes[static_cast<std::size_t>(index)].code);
}

}  // namespace render
