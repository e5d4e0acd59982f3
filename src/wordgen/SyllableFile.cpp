// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyllableFile.h"

#include <filesystem>
#include "Error.h"

namespace wordgen {

std::string ExecutableDir() {
  std::error_code ec;
  // On Linux, /proc/self/exe is a link to the running executable, so reading it gives the
  // executable's resolved path.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("Could not find the program's path: {1}"), ec.message()));
  std::string dir = exe.parent_path().string();
  // The trailing slash lets callers append a file name directly, for example turning /opt/app into
  // /opt/app/.
  if (!dir.ends_with('/')) dir += '/';
  return dir;
}

}  // namespace wordgen
