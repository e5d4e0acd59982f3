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

[[noreturn]] void Fail(const std::string& what, const std::string& target, int err) {
  throw kelvora::WorldError(what + " " + kelvora::Quote(target) + ": " + std::strerror(err));
}

constexpr const char* kTempPrefix = ".kelvora-";

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What the node is, as the object of "ссылка на …" when `linked`.
const char* KindOf(mode_t mode, bool linked) {
  if (S_ISDIR(mode)) return linked ? "папку" : "папка";
  if (S_ISFIFO(mode)) return "именованный канал";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "устройство";
  if (S_ISSOCK(mode)) return "сокет";
  return "особый файл";
}

// `folders`: a folder under the name is refused too. A rename cannot put a
// file over a folder, so the writing itself fails there without harm.
std::optional<std::string> Problem(const std::string& target, bool folders) {
  // As root nothing stops a rename over /dev/null.
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && !folders))
    return std::nullopt;
  std::string what = "это ";
  if (S_ISLNK(st.st_mode)) {
    // /dev/stdout and its kind lead into /proc: whatever the file behind them
    // is, the link is the system's, not a file the user made.
    char to[4096];
    const ssize_t n = ::readlink(target.c_str(), to, sizeof to - 1);
    if (n > 0 && std::string_view(to, static_cast<std::size_t>(n)).starts_with("/proc/"))
      return what + "ссылка в /proc (" + kelvora::Quote(std::string(to, static_cast<std::size_t>(n))) +
             "), а заменить можно только обычный файл";
    // The link itself is what gets replaced; where it leads says what the user meant.
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    what += "ссылка на ";
    what += KindOf(st.st_mode, true);
  } else {
    what += KindOf(st.st_mode, false);
  }
  return what + ", а заменить можно только обычный файл";
}

void RefuseUnlessReplaceable(const std::string& target) {
  if (const auto problem = Problem(target, false))
    throw kelvora::InputError(kelvora::Quote(target) + " — " + *problem);
}

}  // namespace

std::optional<std::string> ReplaceProblem(const std::string& target) { return Problem(target, true); }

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
    if (errno != EEXIST) Fail("Не удалось создать файл", target_, errno);
  }
  Fail("Не удалось создать файл", target_, EEXIST);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Commit() {
  if (temp_.empty()) throw kelvora::WorldError("Файл " + kelvora::Quote(target_) + " уже закрыт");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    Discard();
    Fail("Не удалось записать файл", target_, err);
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
    Fail("Не удалось сохранить файл", target_, err);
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
