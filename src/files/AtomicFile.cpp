// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

#include "Error.h"

namespace files {
namespace {

// `message` names the file in {1} and the reason in {2}.
[[noreturn]] void Fail(const char* message, const std::string& target, int err) {
  throw kelvora::WorldError(kelvora::Format(message, kelvora::Quote(target), std::strerror(err)));
}

constexpr const char* kTempPrefix = ".kelvora-";

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What the node is, said of `shown` (the node itself, or a link to it when `linked`).
std::string KindOf(mode_t mode, bool linked, const std::string& shown) {
  const char* message = nullptr;
  if (S_ISDIR(mode))
    message = linked ? kelvora::Tr("{1} is a link to a folder; only a regular file can be replaced")
                     : kelvora::Tr("{1} is a folder; only a regular file can be replaced");
  else if (S_ISFIFO(mode))
    message = linked ? kelvora::Tr("{1} is a link to a named pipe; only a regular file can be replaced")
                     : kelvora::Tr("{1} is a named pipe; only a regular file can be replaced");
  else if (S_ISCHR(mode) || S_ISBLK(mode))
    message = linked ? kelvora::Tr("{1} is a link to a device; only a regular file can be replaced")
                     : kelvora::Tr("{1} is a device; only a regular file can be replaced");
  else if (S_ISSOCK(mode))
    message = linked ? kelvora::Tr("{1} is a link to a socket; only a regular file can be replaced")
                     : kelvora::Tr("{1} is a socket; only a regular file can be replaced");
  else
    message = linked ? kelvora::Tr("{1} is a link to a special file; only a regular file can be replaced")
                     : kelvora::Tr("{1} is a special file; only a regular file can be replaced");
  return kelvora::Format(message, kelvora::Quote(shown));
}

// `folders`: a folder under the name is refused too. A rename cannot put a
// file over a folder, so the writing itself fails there without harm.
std::optional<std::string> Problem(const std::string& target, const std::string& shown, bool folders) {
  // As root nothing stops a rename over /dev/null.
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && !folders))
    return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    // /dev/stdout and its kind lead into /proc: whatever the file behind them
    // is, the link is the system's, not a file the user made.
    char to[4096];
    const ssize_t n = ::readlink(target.c_str(), to, sizeof to - 1);
    if (n > 0 && std::string_view(to, static_cast<std::size_t>(n)).starts_with("/proc/"))
      return kelvora::Format(kelvora::Tr("{1} is a link into /proc ({2}); only a regular file can be replaced"),
                             kelvora::Quote(shown), kelvora::Quote(std::string(to, static_cast<std::size_t>(n))));
    // The link itself is what gets replaced; where it leads says what the user meant.
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    return KindOf(st.st_mode, true, shown);
  }
  return KindOf(st.st_mode, false, shown);
}

void RefuseUnlessReplaceable(const std::string& target) {
  if (const auto problem = Problem(target, target, false)) throw kelvora::InputError(*problem);
}

}  // namespace

std::optional<std::string> ReplaceProblem(const std::string& target, const std::string& shown) {
  return Problem(target, shown.empty() ? target : shown, true);
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  RefuseUnlessReplaceable(target_);
  // A short fixed prefix keeps the temporary name within NAME_MAX whatever the
  // target's length; O_EXCL with a random part avoids mkstemp's mode 0600.
  // Forked workers inherit the generator's state, so the process id keeps
  // their names apart.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string folder = FolderOf(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%ld-%016llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random()));
    std::string temp = folder + kTempPrefix + suffix + ".tmp";
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_ = std::move(temp);
      return;
    }
    if (errno != EEXIST) Fail(kelvora::Tr("Could not create the file {1}: {2}"), target_, errno);
  }
  Fail(kelvora::Tr("Could not create the file {1}: {2}"), target_, EEXIST);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Commit() {
  if (temp_.empty())
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("The file {1} is already closed"), kelvora::Quote(target_)));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    Discard();
    Fail(kelvora::Tr("Could not write the file {1}: {2}"), target_, err);
  }
  // Something else may have taken the name while the file was written.
  try {
    RefuseUnlessReplaceable(target_);
  } catch (...) {
    Discard();
    throw;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    Fail(kelvora::Tr("Could not save the file {1}: {2}"), target_, err);
  }
  temp_.clear();
}

void AtomicFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void RemoveLeftovers(const std::string& folder, long pid) noexcept {
  const std::string prefix = kTempPrefix + std::to_string(pid) + "-";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".tmp")) std::filesystem::remove(e.path(), ec);
  }
}

}  // namespace files
