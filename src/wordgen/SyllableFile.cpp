#include "SyllableFile.h"

#include <filesystem>
#include <stdexcept>

namespace wordgen {

std::string ExecutableDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("Не удалось узнать путь к программе: " + ec.message());
  std::string dir = exe.parent_path().string();
  if (!dir.ends_with('/')) dir += '/';
  return dir;
}

}  // namespace wordgen
