/*
 * Rejects a batch line that holds a slash or names the current or parent directory.
 */
#include "BatchName.h"

namespace render {

bool IsSafeBatchName(std::string_view line) {
  return line.find('/') == std::string_view::npos && line != "." && line != "..";
}

}  // namespace render
