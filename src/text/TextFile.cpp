// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Error.h"

namespace text {
namespace {

constexpr std::size_t kNoZero = std::string_view::npos;

struct Decoded {
  std::string utf8;
  std::size_t zeroAt = kNoZero;  // byte offset of the first zero, if any
};

Decoded DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    if (unit == 0) return {{}, 2 + i};
    units += unit;
  }
  // A stray last byte is kept visible rather than dropped.
  if (bytes.size() % 2 != 0) units += u'\uFFFD';
  return {Utf16ToUtf8(units)};
}

Decoded Decode(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  if (const std::size_t zero = bytes.find('\0'); zero != std::string_view::npos) return {{}, zero};
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return {std::string(bytes)};
  return {Cp1251ToUtf8(bytes)};
}

TStringList Split(std::string_view t) {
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

std::string ZeroProblem(std::size_t offset) {
  return "не является текстовым: в нём нулевой байт (байт " + std::to_string(offset + 1) +
         " от начала). Читаются файлы в UTF-8, UTF-16 с меткой порядка байтов или Windows-1251";
}

[[noreturn]] void FailOn(const std::string& what, const std::string& path, int err) {
  throw kelvora::WorldError(what + " " + kelvora::Quote(path) + ": " + std::strerror(err));
}

// Anything but a regular file could block, never end or not be text at all.
void RefuseUnlessRegular(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return;
  const char* kind = S_ISDIR(mode)    ? "это папка"
                     : S_ISFIFO(mode) ? "это именованный канал"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "это устройство"
                     : S_ISSOCK(mode) ? "это сокет"
                                      : "это особый файл";
  throw kelvora::InputError("Файл " + kelvora::Quote(path) + " нельзя прочитать как текст: " + kind +
                            ", а не обычный файл");
}

std::string Megabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::string s(buf);
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  return s;
}

[[noreturn]] void RefuseTooBig(const std::string& path, std::uint64_t size) {
  throw kelvora::InputError("Файл " + kelvora::Quote(path) + " слишком велик: " + Megabytes(size) + " МБ (" +
                            std::to_string(size) + " байт), а текстовые файлы читаются размером не больше " +
                            std::to_string(kMaxTextFileBytes / (1024 * 1024)) + " МБ");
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
  const Decoded d = Decode(bytes);
  if (d.zeroAt != kNoZero) throw kelvora::InputError("Текст " + ZeroProblem(d.zeroAt));
  return Split(d.utf8);
}

void LoadFromFile(TStringList& list, const std::string& path) {
  // Look before opening: opening a pipe waits for a writer, and a device may act on open.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) FailOn("Не удалось открыть файл", path, errno);
  RefuseUnlessRegular(path, st.st_mode);
  // Non-blocking, in case the name was swapped for a pipe since.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) FailOn("Не удалось открыть файл", path, errno);
  if (::fstat(fd.get(), &st) != 0) FailOn("Не удалось прочитать файл", path, errno);
  RefuseUnlessRegular(path, st.st_mode);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxTextFileBytes) RefuseTooBig(path, size);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailOn("Не удалось прочитать файл", path, errno);
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() > kMaxTextFileBytes) RefuseTooBig(path, bytes.size());
  }
  const Decoded d = Decode(bytes);
  if (d.zeroAt != kNoZero) throw kelvora::InputError("Файл " + kelvora::Quote(path) + " " + ZeroProblem(d.zeroAt));
  list = Split(d.utf8);
}

}  // namespace text
