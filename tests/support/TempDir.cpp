// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / ("kelvora-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    // create_directory says false when the name is taken, so two tests never share one.
    if (fs::create_directory(candidate)) {
      fs::permissions(candidate, fs::perms::owner_all);
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Without write and search rights on a folder, nothing inside it could be removed.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == fs::file_type::directory)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace testsupport
