// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file that appears under its name only when it is complete. It is written
// under a hidden temporary name in the target's own folder (so the rename
// stays on one file system) and renamed over the target at the end. Two
// writers of one name each leave a whole file, the last to finish wins; a
// symbolic link under the name is replaced, never written through.

#include <string>

namespace files {

class AtomicFile {
 public:
  // Creates the temporary file beside `target`, with the permissions a newly
  // created file would get. Throws a world error naming the target.
  explicit AtomicFile(std::string target);
  // Removes the temporary file unless it was committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Open for writing until Commit or Discard.
  int fd() const { return fd_; }
  const std::string& target() const { return target_; }

  // Closes the file and renames it over the target. On failure the temporary
  // file is removed, the target is left as it was, and a world error naming
  // the target is thrown.
  void Commit();
  // Closes and removes the temporary file; the target is left as it was.
  void Discard() noexcept;

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// Removes the temporary files that process `pid` left in `folder`, as a
// process killed while writing leaves them. Never throws.
void RemoveLeftovers(const std::string& folder, long pid) noexcept;

}  // namespace files
