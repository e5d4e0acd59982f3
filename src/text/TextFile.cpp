// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Error.h"

namespace text {
namespace {

// Whose bytes a message speaks of: "Файл «x»" or "Стандартный ввод" as the
// subject of a sentence, and the same as its object after a verb.
struct Source {
  std::string subject, object;
  bool stream = false;  // its size is known only once it has ended
};

Source FileSource(const std::string& path) { return {"Файл " + kelvora::Quote(path), "файл " + kelvora::Quote(path)}; }

const Source kStdin{"Стандартный ввод", "стандартный ввод", true};

struct Decoded {
  std::string utf8;
  std::string problem;  // completes "<subject> …" when the bytes are refused
};

// The line, from 1, that unit `at` of `s` lies on, breaks counted as Split counts them.
template <typename Units>
std::size_t LineOf(const Units& s, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i)
    if (s[i] == '\r' || (s[i] == '\n' && !(i > 0 && s[i - 1] == '\r'))) ++line;
  return line;
}

std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
  return buf;
}

std::string ZeroProblem(std::size_t offset) {
  return "не является текстовым: в нём нулевой байт (байт " + std::to_string(offset + 1) +
         " от начала). Читаются файлы в UTF-8, UTF-16 с меткой порядка байтов или Windows-1251";
}

// "в строке k байт 0x98 (N-й от начала)"; `offset` from 0, in the whole input.
std::string AtLine(std::size_t line, const std::string& byte, std::size_t offset) {
  return "в строке " + std::to_string(line) + " байт " + byte + (byte.empty() ? "" : " ") + "(" +
         std::to_string(offset + 1) + "-й от начала)";
}

bool StartsUtf16(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

// `bytes` follow the byte-order mark, so an offset into them is 2 less than the file's.
Decoded DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    if (unit == 0) return {{}, ZeroProblem(2 + i)};
    units += unit;
  }
  // Each would come out as U+FFFD, a character nobody wrote, in a file name.
  if (bytes.size() % 2 != 0)
    return {{}, "в UTF-16, но " + AtLine(LineOf(units, units.size()), "", bytes.size() + 1) +
                    " последний и без пары, а в UTF-16 символ занимает два байта или четыре"};
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u < 0xD800 || u > 0xDFFF) continue;
    if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return {{}, "в UTF-16, но в строке " + std::to_string(LineOf(units, i)) + " половина суррогатной пары " +
                    Hex(u, 4) + " без второй (байт " + std::to_string(2 * i + 3) + "-й от начала)"};
  }
  return {Utf16ToUtf8(units), {}};
}

Decoded Decode(std::string_view all) {
  if (all.starts_with("\xFF\xFE")) return DecodeUtf16(all.substr(2), false);
  if (all.starts_with("\xFE\xFF")) return DecodeUtf16(all.substr(2), true);
  if (const std::size_t zero = all.find('\0'); zero != std::string_view::npos) return {{}, ZeroProblem(zero)};
  const bool bom = all.starts_with("\xEF\xBB\xBF");
  const std::size_t skip = bom ? 3 : 0;
  const std::string_view bytes = all.substr(skip);
  if (IsValidUtf8(bytes)) return {std::string(bytes), {}};
  // UTF-8 with a slip in it, read as Windows-1251, would garble every line
  // without a word. Windows-1251 text makes UTF-8 characters only by chance
  // (a capital letter before ё or a closing quote), far fewer than its stray bytes.
  std::size_t inCharacters = 0, stray = 0, firstStray = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t at = i;
    NextCodePoint(bytes, i);
    if (i - at > 1) {
      inCharacters += i - at;
    } else if (stray++ == 0) {
      firstStray = at;
    }
  }
  if (bom || inCharacters >= 4 * stray)
    return {{}, "в UTF-8, но " +
                    AtLine(LineOf(bytes, firstStray), Hex(static_cast<unsigned char>(bytes[firstStray]), 2),
                           skip + firstStray) +
                    " не входит ни в один символ UTF-8. Исправьте эту строку или сохраните текст в UTF-8 целиком"};
  if (const std::size_t undefined = bytes.find('\x98'); undefined != std::string_view::npos)
    return {{}, "прочитан как Windows-1251 (он не в UTF-8), но " + AtLine(LineOf(bytes, undefined), "0x98", undefined) +
                    " в этой кодировке не означает никакого символа"};
  return {Cp1251ToUtf8(bytes), {}};
}

TStringList Split(std::string_view t) {
  TStringList lines;
  lines.reserve(static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')) + 1);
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

TStringList LinesOf(std::string_view bytes, const std::string& subject) {
  Decoded d = Decode(bytes);
  if (!d.problem.empty()) throw kelvora::InputError(subject + " " + d.problem);
  return Split(d.utf8);
}

[[noreturn]] void FailOn(const std::string& what, const Source& source, int err) {
  // Started with standard input closed: nothing failed, the input asked for was never given.
  if (err == EBADF && source.stream)
    throw kelvora::InputError("Стандартный ввод закрыт: текст прочитать неоткуда");
  throw kelvora::WorldError(what + " " + source.object + ": " + std::strerror(err));
}

const char* KindOf(mode_t mode) {
  return S_ISDIR(mode)                    ? "это папка"
         : S_ISFIFO(mode)                 ? "это именованный канал"
         : S_ISCHR(mode) || S_ISBLK(mode) ? "это устройство"
         : S_ISSOCK(mode)                 ? "это сокет"
                                          : "это особый файл";
}

// Anything but a regular file could block, never end or not be text at all.
void RefuseUnlessRegular(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return;
  throw kelvora::InputError("Файл " + kelvora::Quote(path) + " нельзя прочитать как текст: " + KindOf(mode) +
                            ", а не обычный файл");
}

std::string Megabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::string s(buf);
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  return s;
}

// `size` is the whole when known, else what came before the limit was passed.
[[noreturn]] void RefuseTooBig(const Source& source, std::uint64_t size, bool sizeKnown) {
  const std::string limit = std::to_string(kMaxTextFileBytes / (1024 * 1024)) + " МБ";
  if (!sizeKnown)
    throw kelvora::InputError(source.subject + " слишком велик: пришло больше " + limit +
                              ", а текст читается размером не больше " + limit);
  throw kelvora::InputError(source.subject + " слишком велик: " + Megabytes(size) + " МБ (" + std::to_string(size) +
                            " байт), а текстовые файлы читаются размером не больше " + limit);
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

// Everything up to the end, held to the size limit and refused at the first
// zero byte of what cannot be UTF-16, so an endless source ends too. With
// `stop`, it waits in slices, looking at `stop` between them: a signal may
// come just before a wait begins and wake nothing.
std::string ReadAll(int fd, const Source& source, std::size_t expected, const std::atomic<bool>* stop) {
  std::string bytes;
  bytes.reserve(expected);
  char buf[65536];
  std::size_t scanned = 0;
  for (;;) {
    if (stop) {
      if (*stop) throw kelvora::Stopped();
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready < 0 && errno != EINTR && errno != EAGAIN) FailOn("Не удалось прочитать", source, errno);
      if (ready <= 0) continue;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) FailOn("Не удалось прочитать", source, errno);
    if (n == 0) return bytes;
    bytes.append(buf, static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() > kMaxTextFileBytes) RefuseTooBig(source, bytes.size(), !source.stream);
    if (bytes.size() >= 2 && !StartsUtf16(bytes)) {
      if (const std::size_t zero = bytes.find('\0', scanned); zero != std::string::npos)
        throw kelvora::InputError(source.subject + " " + ZeroProblem(zero));
      scanned = bytes.size();
    }
  }
}

}  // namespace

TStringList SplitLines(std::string_view bytes) { return LinesOf(bytes, "Текст"); }

void LoadFromFile(TStringList& list, const std::string& path) {
  const Source source = FileSource(path);
  // Look before opening: opening a pipe waits for a writer, and a device may act on open.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) FailOn("Не удалось открыть", source, errno);
  RefuseUnlessRegular(path, st.st_mode);
  // Non-blocking, in case the name was swapped for a pipe since.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) FailOn("Не удалось открыть", source, errno);
  if (::fstat(fd.get(), &st) != 0) FailOn("Не удалось прочитать", source, errno);
  RefuseUnlessRegular(path, st.st_mode);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxTextFileBytes) RefuseTooBig(source, size, true);
  const std::string bytes = ReadAll(fd.get(), source, static_cast<std::size_t>(size), nullptr);
  list = LinesOf(bytes, source.subject);
}

TStringList ReadStandardInput(const std::atomic<bool>& stop, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailOn("Не удалось прочитать", kStdin, errno);
  if (S_ISDIR(st.st_mode))
    throw kelvora::InputError("Стандартный ввод нельзя прочитать как текст: это папка, а не файл или канал");
  std::size_t expected = 0;
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const auto left = static_cast<std::uint64_t>(st.st_size - (at > 0 && at <= st.st_size ? at : 0));
    if (left > kMaxTextFileBytes) RefuseTooBig(kStdin, left, true);
    expected = static_cast<std::size_t>(left);
  }
  return LinesOf(ReadAll(fd, kStdin, expected, &stop), kStdin.subject);
}

}  // namespace text
