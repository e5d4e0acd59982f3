#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Error.h"

namespace text {
namespace {

std::string DecodeFileText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

[[noreturn]] void FailOn(const std::string& path, int err) {
  throw kelvora::WorldError("Не удалось прочитать файл " + kelvora::Quote(path) + ": " + std::strerror(err));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

TStringList SplitLines(std::string_view bytes) {
  const std::string textBytes = DecodeFileText(bytes);
  const std::string_view t(textBytes);
  TStringList lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\r' && t[i] != '\n') continue;
    lines.emplace_back(t.substr(start, i - start));
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < t.size()) lines.emplace_back(t.substr(start));
  return lines;
}

void LoadFromFile(TStringList& list, const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) FailOn(path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailOn(path, errno);
  if (S_ISDIR(st.st_mode)) FailOn(path, EISDIR);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailOn(path, errno);
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  list = SplitLines(bytes);
}

}  // namespace text
