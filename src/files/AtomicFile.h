// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file that appears under its name only when it is complete. It is written
// under a hidden temporary name in the target's own folder (so the rename
// stays on one file system) and renamed over the target at the end. Two
// writers of one name each leave a whole file, the last to finish wins; a
// symbolic link under the name is replaced, never written through. Nothing
// but a regular file, or a link to one or to nothing, is ever replaced: a
// device, a pipe or a socket under the name, or a link to one, is refused
// (a folder cannot be renamed over, so writing there fails by itself).

#include <optional>
#include <string>

namespace files {

// Why a file written beside `target` must not be renamed over it, or
// nothing when it may: no entry, a regular file, or a symbolic link to a
// regular file or to nothing (but not into /proc, as /dev/stdout is). The
// reason is a sentence about `shown` (empty: `target`), e.g. "“x” is a
// device; only a regular file can be replaced".
std::optional<std::string> ReplaceProblem(const std::string& target, const std::string& shown = {});

class AtomicFile {
 public:
  // Creates the temporary file beside `target`, with the permissions a newly
  // created file would get. Throws an input error naming the target when it
  // is a node of those refused, a world error naming it when the file cannot
  // be created.
  explicit AtomicFile(std::string target);
  // Removes the temporary file unless it was committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Open for writing until Commit or Discard.
  int fd() const { return fd_; }
  const std::string& target() const { return target_; }

  // Closes the file and renames it over the target. On failure the temporary
  // file is removed, the target is left as it was, and an error naming the
  // target is thrown: an input error when the name was taken meanwhile by a
  // node of those refused, a world error otherwise.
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
