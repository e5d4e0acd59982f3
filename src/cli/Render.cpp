// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli render: one text into one WAV file, or onto standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Commands.h"
#include "Error.h"
#include "Options.h"
#include "Signals.h"
#include "WriteAll.h"

namespace cli {
namespace {

struct Args {
  SpeechOptions speech;
  std::string out;
  std::vector<std::string> words;
};

// A folder of this process's own under TMPDIR, gone with everything in it
// when the object goes.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = parent + "/kelvora-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw kelvora::WorldError(
          Format(Tr("Could not create a temporary folder in {1}: {2}"), kelvora::Quote(parent), std::strerror(errno)));
    path_ = pattern;
  }
  ~PrivateFolder() { Remove(); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }
  void Remove() noexcept {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    path_.clear();
  }

 private:
  std::string path_;
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The WAV onto standard output. Its header holds its length, known only at
// the end, and a pipe cannot seek back to it: the file is made whole in a
// private folder first, as any render makes it, then copied out. One text
// is bounded, so this costs a copy, never a wait on something endless.
void RenderToStdout(const std::string& text, const render::Speech& speech, const render::FileSettings& settings) {
  PrivateFolder folder;
  const std::string path = folder.path() + "/speech.wav";
  render::RenderFile(text, path, speech, settings, stopRequested);
  const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0)
    throw kelvora::WorldError(Format(Tr("Could not read {1}: {2}"), kelvora::Quote(path), std::strerror(errno)));
  // Nothing stays behind, even if a reader that goes away ends us with SIGPIPE.
  folder.Remove();
  char buf[65536];
  for (;;) {
    if (stopRequested) throw kelvora::Stopped();
    const ssize_t n = ::read(file.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw kelvora::WorldError(Format(Tr("Could not read the sound written: {1}"), std::strerror(errno)));
    if (n == 0) return;
    if (const int err = files::WriteAll(STDOUT_FILENO, std::string_view(buf, static_cast<std::size_t>(n))))
      throw kelvora::WorldError(Format(Tr("Could not write the sound to standard output: {1}"), std::strerror(err)));
  }
}

// /dev/stdout and the like: standard output reached by a name.
bool IsStandardOutput(const std::string& path) {
  struct stat named {}, out {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
         named.st_ino == out.st_ino;
}

void RenderOne(const Args& a) {
  const bool toStdout = a.out == "-";
  const render::FileSettings settings = FileSettingsOf(a.speech);
  if (toStdout) {
    if (::isatty(STDOUT_FILENO))
      BadValue("--output",
               Tr("“-” writes the WAV to standard output, and that is a terminal; send it to a file or a program"));
    if (settings.textgrid)
      BadValue("--textgrid", Tr("with -o - the TextGrid file has nothing to lie beside; give -o FILE.wav"));
  } else {
    RequireFolder("--output", std::filesystem::path(a.out).parent_path().string());
    if (std::error_code ec; std::filesystem::is_directory(a.out, ec))
      BadValue("--output", Format(Tr("{1} is a folder, and a file is needed"), kelvora::Quote(a.out)));
    if (IsStandardOutput(a.out))
      BadValue("--output",
               Format(Tr("{1} is standard output; -o - writes the WAV to standard output"), kelvora::Quote(a.out)));
    RequireReplaceable("--output", a.out);
    if (settings.textgrid) RequireReplaceable("--textgrid", render::TextGridPathOf(a.out));
  }
  const render::Speech speech = SpeechOf(a.speech);
  const std::string text = TextOf(a.words);
  if (toStdout)
    RenderToStdout(text, speech, settings);
  else
    render::RenderFile(text, a.out, speech, settings, stopRequested);
}

}  // namespace

Command AddRender(CLI::App& app) {
  auto a = std::make_shared<Args>();
  CLI::App* sub = AddFileCommand(app, "render", Tr("Speak TEXT (or standard input) into one WAV file"), a->speech);
  AddValue(*sub, "-o,--output", a->out, Tr("The WAV file to write; - writes it to standard output"), "FILE.wav")
      ->required();
  AddValue(*sub, "TEXT", a->words, Tr("Text to speak; - or nothing reads standard input"), "");
  return {sub, [a] { RenderOne(*a); }, true};
}

}  // namespace cli
