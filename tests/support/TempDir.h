// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private folders and small files for tests.

#include <string>

namespace testsupport {

// A fresh empty folder (mode 0700) under the system's temporary folder,
// removed with everything in it when the object goes, even parts a test made
// read-only.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport
