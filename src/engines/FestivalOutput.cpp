// SPDX-License-Identifier: GPL-3.0-or-later
#include "FestivalOutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace engines::festival_output {
namespace {

constexpr std::size_t kKeep = 16 * 1024;  // enough for the last error and its context

// Defined before the streams that write into it, so it outlives them.
std::string buffer;

void Append(const char* data, std::size_t size) {
  buffer.append(data, size);
  if (buffer.size() > 2 * kKeep) buffer.erase(0, buffer.size() - kKeep);
}

ssize_t CookieWrite(void*, const char* data, size_t size) {
  Append(data, size);
  return static_cast<ssize_t>(size);
}

class CaptureBuf final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      Append(&ch, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Append(s, static_cast<std::size_t>(n));
    return n;
  }
};

CaptureBuf captureBuf;
FILE* captureFile = nullptr;

}  // namespace
}  // namespace engines::festival_output

// The names the renamed archives use instead of the standard streams. Until
// Open() the FILE streams are null and print nothing: Festival is not started
// before then.
extern "C" {
FILE* kelvora_festival_stdout = nullptr;
FILE* kelvora_festival_stderr = nullptr;
std::ostream kelvora_festival_cout(&engines::festival_output::captureBuf);
std::ostream kelvora_festival_cerr(&engines::festival_output::captureBuf);

int kelvora_festival_printf_chk(int, const char* format, ...) {
  if (!kelvora_festival_stdout) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(kelvora_festival_stdout, format, args);
  va_end(args);
  return n;
}
int kelvora_festival_puts(const char* s) {
  if (!kelvora_festival_stdout) return 0;
  std::fputs(s, kelvora_festival_stdout);
  return std::fputc('\n', kelvora_festival_stdout);
}
int kelvora_festival_putchar(int c) {
  return kelvora_festival_stdout ? std::fputc(c, kelvora_festival_stdout) : c;
}
void kelvora_festival_perror(const char* s) {
  if (!kelvora_festival_stderr) return;
  const char* reason = std::strerror(errno);
  if (s && *s)
    std::fprintf(kelvora_festival_stderr, "%s: %s\n", s, reason);
  else
    std::fprintf(kelvora_festival_stderr, "%s\n", reason);
}
}

namespace engines::festival_output {

void Open() {
  if (captureFile) return;
  cookie_io_functions_t io{};
  io.write = CookieWrite;
  captureFile = fopencookie(nullptr, "w", io);
  if (!captureFile) return;  // then Festival stays mute, which is still quiet
  // Unbuffered: what a failure printed is in the buffer when the failure is.
  std::setvbuf(captureFile, nullptr, _IONBF, 0);
  kelvora_festival_stdout = captureFile;
  kelvora_festival_stderr = captureFile;
}

std::string Take() {
  std::string out;
  out.swap(buffer);
  if (out.size() > kKeep) out.erase(0, out.size() - kKeep);
  return out;
}

}  // namespace engines::festival_output
