#pragma once

#include <string_view>

namespace render {

// A batch line names its file in the working directory. A line that could
// lead elsewhere (one holding '/', or "." or "..") cannot.
bool IsSafeBatchName(std::string_view line);

}  // namespace render
