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

// Whose bytes a message speaks of: a file, standard input or a text given
// whole. `subject` begins a sentence: "The file “x”", "Standard input".
struct Source {
  std::string path;     // empty: standard input
  bool stream = false;  // its size is known only once it has ended
  std::string subject;
};

Source FileSource(const std::string& path) {
  return {path, false, kelvora::Format(kelvora::Tr("The file {1}"), kelvora::Quote(path))};
}

Source StdinSource() { return {{}, true, kelvora::Tr("Standard input")}; }

struct Decoded {
  std::string utf8;
  std::string problem;  // why the bytes are refused, a sentence about the subject
};

// TRANSLATORS: in the messages about a text's bytes, {1} is “The file “x””,
// “Standard input” or “The text”.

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

// `offset` here and below from 0, in the whole input; messages count from 1.
std::string ZeroProblem(const std::string& subject, std::size_t offset) {
  return kelvora::Format(kelvora::Tr("{1} is not text: it holds a zero byte (byte {2} from the start). Files are read "
                                     "in UTF-8, UTF-16 with a byte order mark, or Windows-1251"),
                         subject, offset + 1);
}

bool StartsUtf16(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

// `bytes` follow the byte-order mark, so an offset into them is 2 less than the file's.
Decoded DecodeUtf16(std::string_view bytes, bool bigEndian, const std::string& subject) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    if (unit == 0) return {{}, ZeroProblem(subject, 2 + i)};
    units += unit;
  }
  // Each would come out as U+FFFD, a character nobody wrote, in a file name.
  if (bytes.size() % 2 != 0)
    return {{},
            kelvora::Format(kelvora::Tr("{1} is in UTF-16, but on line {2} byte {3} from the start is the last and "
                                        "has no pair, while a UTF-16 character takes two bytes or four"),
                            subject, LineOf(units, units.size()), bytes.size() + 2)};
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u < 0xD800 || u > 0xDFFF) continue;
    if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return {{},
            kelvora::Format(kelvora::Tr("{1} is in UTF-16, but line {2} holds half of a surrogate pair, {3}, "
                                        "without the other half (byte {4} from the start)"),
                            subject, LineOf(units, i), Hex(u, 4), 2 * i + 3)};
  }
  return {Utf16ToUtf8(units), {}};
}

Decoded Decode(std::string_view all, const std::string& subject) {
  if (all.starts_with("\xFF\xFE")) return DecodeUtf16(all.substr(2), false, subject);
  if (all.starts_with("\xFE\xFF")) return DecodeUtf16(all.substr(2), true, subject);
  if (const std::size_t zero = all.find('\0'); zero != std::string_view::npos) return {{}, ZeroProblem(subject, zero)};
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
    return {{},
            kelvora::Format(kelvora::Tr("{1} is in UTF-8, but on line {2} the byte {3} (byte {4} from the start) "
                                        "belongs to no UTF-8 character. Correct that line or save the whole text "
                                        "in UTF-8"),
                            subject, LineOf(bytes, firstStray), Hex(static_cast<unsigned char>(bytes[firstStray]), 2),
                            skip + firstStray + 1)};
  if (const std::size_t undefined = bytes.find('\x98'); undefined != std::string_view::npos)
    return {{},
            kelvora::Format(kelvora::Tr("{1} was read as Windows-1251 (it is not UTF-8), but on line {2} the byte "
                                        "0x98 (byte {3} from the start) means no character in that encoding"),
                            subject, LineOf(bytes, undefined), undefined + 1)};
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
  Decoded d = Decode(bytes, subject);
  if (!d.problem.empty()) throw kelvora::InputError(d.problem);
  return Split(d.utf8);
}

enum class Doing { Open, Read };

[[noreturn]] void FailOn(Doing doing, const Source& source, int err) {
  // Started with standard input closed: nothing failed, the input asked for was never given.
  if (err == EBADF && source.stream)
    throw kelvora::InputError(kelvora::Tr("Standard input is closed: there is nowhere to read the text from"));
  if (source.path.empty())
    throw kelvora::WorldError(kelvora::Format(kelvora::Tr("Could not read standard input: {1}"), std::strerror(err)));
  throw kelvora::WorldError(kelvora::Format(doing == Doing::Open ? kelvora::Tr("Could not open the file {1}: {2}")
                                                                 : kelvora::Tr("Could not read the file {1}: {2}"),
                                            kelvora::Quote(source.path), std::strerror(err)));
}

// Anything but a regular file could block, never end or not be text at all.
void RefuseUnlessRegular(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return;
  const char* message =
      S_ISDIR(mode)    ? kelvora::Tr("The file {1} cannot be read as text: it is a folder, not a regular file")
      : S_ISFIFO(mode) ? kelvora::Tr("The file {1} cannot be read as text: it is a named pipe, not a regular file")
      : S_ISCHR(mode) || S_ISBLK(mode)
          ? kelvora::Tr("The file {1} cannot be read as text: it is a device, not a regular file")
      : S_ISSOCK(mode) ? kelvora::Tr("The file {1} cannot be read as text: it is a socket, not a regular file")
                       : kelvora::Tr("The file {1} cannot be read as text: it is a special file, not a regular file");
  throw kelvora::InputError(kelvora::Format(message, kelvora::Quote(path)));
}

// `size` is the whole when known, else what came before the limit was passed.
[[noreturn]] void RefuseTooBig(const Source& source, std::uint64_t size, bool sizeKnown) {
  constexpr std::uint64_t limit = kMaxTextFileBytes / (1024 * 1024);
  if (!sizeKnown)
    throw kelvora::InputError(
        kelvora::Format(kelvora::Tr("{1} is too big: more than {2} MB came, while a text is read up to {2} MB"),
                        source.subject, limit));
  // Megabytes to a tenth, the whole and the tenth apart: the language puts its own mark between them.
  char mb[32];
  std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(size) / (1024.0 * 1024.0));
  const std::string_view shown(mb), whole = shown.substr(0, shown.find('.'));
  const std::string_view tenth = shown.substr(std::min(whole.size() + 1, shown.size()));
  throw kelvora::InputError(
      kelvora::Format(kelvora::Tr("{1} is too big: {2}.{3} MB ({4} bytes), while text files are read up to {5} MB"),
                      source.subject, whole, tenth, size, limit));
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
      if (ready < 0 && errno != EINTR && errno != EAGAIN) FailOn(Doing::Read, source, errno);
      if (ready <= 0) continue;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) FailOn(Doing::Read, source, errno);
    if (n == 0) return bytes;
    bytes.append(buf, static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() > kMaxTextFileBytes) RefuseTooBig(source, bytes.size(), !source.stream);
    if (bytes.size() >= 2 && !StartsUtf16(bytes)) {
      if (const std::size_t zero = bytes.find('\0', scanned); zero != std::string::npos)
        throw kelvora::InputError(ZeroProblem(source.subject, zero));
      scanned = bytes.size();
    }
  }
}

}  // namespace

TStringList SplitLines(std::string_view bytes) { return LinesOf(bytes, kelvora::Tr("The text")); }

void LoadFromFile(TStringList& list, const std::string& path) {
  const Source source = FileSource(path);
  // Look before opening: opening a pipe waits for a writer, and a device may act on open.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) FailOn(Doing::Open, source, errno);
  RefuseUnlessRegular(path, st.st_mode);
  // Non-blocking, in case the name was swapped for a pipe since.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) FailOn(Doing::Open, source, errno);
  if (::fstat(fd.get(), &st) != 0) FailOn(Doing::Read, source, errno);
  RefuseUnlessRegular(path, st.st_mode);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxTextFileBytes) RefuseTooBig(source, size, true);
  const std::string bytes = ReadAll(fd.get(), source, static_cast<std::size_t>(size), nullptr);
  list = LinesOf(bytes, source.subject);
}

TStringList ReadStandardInput(const std::atomic<bool>& stop, int fd) {
  const Source source = StdinSource();
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailOn(Doing::Read, source, errno);
  if (S_ISDIR(st.st_mode))
    throw kelvora::InputError(
        kelvora::Tr("Standard input cannot be read as text: it is a folder, not a file or a pipe"));
  std::size_t expected = 0;
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const auto left = static_cast<std::uint64_t>(st.st_size - (at > 0 && at <= st.st_size ? at : 0));
    if (left > kMaxTextFileBytes) RefuseTooBig(source, left, true);
    expected = static_cast<std::size_t>(left);
  }
  return LinesOf(ReadAll(fd, source, expected, &stop), source.subject);
}

}  // namespace text
