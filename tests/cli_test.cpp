// SPDX-License-Identifier: GPL-3.0-or-later
// kelvora-cli run as its users run it: a subprocess with real speech, real
// files and, for `say`, a real audio server.

#include <ebur128.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "FileSizeLimit.h"
#include "Lexicon.h"
#include "Praat.h"
#include "PulseServer.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "Text.h"
#include "Version.h"
#include "Wav.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;
using testsupport::ReadFile;
using testsupport::ReadWav;
using testsupport::TempDir;
using testsupport::WriteFile;

// Every run goes through the macro KELVORA_CLI, so all tests in this file drive the same built
// program as a separate process, never its functions in-process.
Outcome Cli(const std::vector<std::string>& args, const testsupport::RunOptions& options = {}) {
  return testsupport::Run(KELVORA_CLI, args, options);
}

// Used wherever a command is given "-" or no text argument, so the words it would otherwise take
// as arguments arrive as these bytes instead.
testsupport::RunOptions Input(const std::string& bytes) {
  testsupport::RunOptions o;
  o.input = bytes;
  return o;
}

// Splits on '\n' only, so a trailing '\r' stays in each line, as the manifest's CRLF rows show.
// "a\nb" and "a\nb\n" both give two lines; an empty string gives none.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Measured independently of the program: libebur128 on the file read back.
double MeasuredLufs(const testsupport::Wav& w) {
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> st(
      ebur128_init(static_cast<unsigned>(w.channels), static_cast<unsigned long>(w.rate), EBUR128_MODE_I),
      [](ebur128_state* s) { ebur128_destroy(&s); });
  // The samples are interleaved, so the frame count is samples divided by channels: 32000 stereo
  // samples make 16000 frames.
  ebur128_add_frames_float(st.get(), w.samples.data(), w.samples.size() / static_cast<std::size_t>(w.channels));
  double lufs = 0;
  // Integrated loudness is gated over 400 ms blocks, so a shorter file has no block to measure. It
  // is then measured over one window as long as the file: 0.3 s gives a 300 ms window.
  if (w.Seconds() >= 0.4)
    ebur128_loudness_global(st.get(), &lufs);
  else
    ebur128_loudness_window(st.get(), static_cast<unsigned long>(w.Seconds() * 1000), &lufs);
  return lufs;
}

// 20·log10 of the largest magnitude, so a peak of 0.891 reads about -1.0 dBFS. An all-zero buffer
// gives log10(0), negative infinity.
double PeakDbfs(const std::vector<float>& samples) {
  float peak = 0;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  return 20 * std::log10(peak);
}

// Returns names, not paths, and only ".wav" ones. The set is sorted, so comparisons ignore
// creation order, and iteration visits files in a fixed name order.
std::set<std::string> WavsIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".wav") names.insert(e.path().filename().string());
  return names;
}

// Starts kelvora-cli with descriptor `in` as its standard input and `out` as
// its standard output (-1: closed), standard error into `errFile`.
pid_t Spawn(const std::vector<std::string>& args, int in, int out, const std::string& errFile) {
  // argv points into `store`, so `store` must outlive execv. Its first element is the program
  // path, which execv also takes as the file to run.
  std::vector<std::string> store{KELVORA_CLI};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The log file is opened before fork with O_CLOEXEC. dup2 onto descriptor 2 drops that flag on
  // the copy, so only standard error survives exec while the extra descriptor closes.
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = fork();
  if (pid == 0) {
    // A negative `in` leaves the child with no descriptor 0 at all. The "closed" standard-input
    // case relies on this.
    if (in < 0) close(0);
    else dup2(in, 0);
    if (out < 0) close(1);
    else dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the parent's exit handlers and buffered output,
    // which the forked copy still holds, and 127 marks the failure.
    _exit(127);
  }
  // The parent's copy of the log descriptor is closed at once; the child already holds its own on
  // descriptor 2.
  close(err);
  return pid;
}

// How a started process ended within `seconds`: "exit N" or "signal N";
// "still running" when it had not by then, and it is killed.
std::string EndWithin(pid_t pid, int seconds) {
  // Polls every 10 ms, so `seconds` × 100 tries: 60 seconds allows 6000 polls before giving up.
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                               : "signal " + std::to_string(WTERMSIG(status));
    usleep(10000);
  }
  // The child is killed and then reaped, so no zombie remains and later waits on other processes
  // are not confused by it.
  kill(pid, SIGKILL);
  testsupport::Wait(pid);
  return "still running";
}

// Whether `pid` catches both SIGINT and SIGTERM (/proc/PID/status, SigCgt).
bool CatchesStopSignals(pid_t pid) {
  // SigCgt holds the mask of caught signals in hex. Bit n-1 stands for signal n.
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("SigCgt:")) {
      // substr(7) skips "SigCgt:", and stoull skips the tab after it before reading base 16.
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      // With SIGINT as 2 and SIGTERM as 15 on Linux, this is bits 1 and 14, the mask 0x4002. Both
      // must be set; one alone gives false.
      const unsigned long long both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
      return (mask & both) == both;
    }
  return false;
}

// A pipe whose ends are closed in any program started.
std::pair<int, int> Pipe() {
  // The read end comes first in the pair. EXPECT rather than ASSERT is used because ASSERT cannot
  // appear in a function that returns a value.
  int fds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of every exec'd program. If a write end leaked into kelvora-cli,
  // its standard input would never reach end of file.
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  return {fds[0], fds[1]};
}

// A process writing `line` into `fd` until nobody reads; `others` are closed in it.
pid_t EndlessWriter(int fd, const std::string& line, std::initializer_list<int> others) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Were the writer to keep the read end open, its writes would never fail once kelvora-cli
    // exits, and it would block forever on a full pipe.
    for (const int other : others) close(other);
    std::string block;
    while (block.size() < 65536) block += line;
    // Loops until a write fails, which happens once no read end is left open.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    _exit(0);
  }
  return pid;
}

// Names starting ".kelvora-" are what the interrupt tests treat as files still being written. Any
// one of them left in `dir` counts.
bool LeftTemporaryFiles(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".kelvora-")) return true;
  return false;
}

// The version line must be exactly the program name, a space, kVersion and a newline, with exit
// status 0.
TEST(Cli, VersionAndHelp) {
  const Outcome v = Cli({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("kelvora-cli ") + kelvora::kVersion + "\n");
  const Outcome top = Cli({"--help"});
  EXPECT_EQ(top.status, 0);
  // The top-level help must name the subcommands, the meaning of status 130 and the manual page.
  for (const char* piece : {"voices", "batch", "words", "130 — остановлено", "man kelvora-cli"})
    EXPECT_NE(top.out.find(piece), std::string::npos) << piece << "\n" << top.out;
  // Each subcommand's own help exits 0 and contains its name.
  for (const char* sub : {"voices", "say", "render", "batch", "words"}) {
    const Outcome h = Cli({sub, "--help"});
    EXPECT_EQ(h.status, 0) << sub;
    EXPECT_NE(h.out.find(sub), std::string::npos) << sub;
  }
  // Every value is shown by what it is, not by its C++ type.
  for (const auto& [sub, shown] : std::vector<std::pair<std::string, std::string>>{
           {"batch", "--jobs N "}, {"batch", "--out-dir DIR "}, {"batch", "--loudness LUFS "},
           {"render", "-o,--output FILE.wav "}, {"words", "-n,--count COUNT "}, {"words", "--seed N "}}) {
    // Option values must be shown by their meaning, like "N" or "FILE.wav", and never by a type
    // name such as "TEXT=".
    const Outcome h = Cli({sub, "--help"});
    EXPECT_NE(h.out.find(shown), std::string::npos) << sub << "\n" << h.out;
    EXPECT_EQ(h.out.find("TEXT="), std::string::npos) << h.out;
  }
}

bool HasCyrillic(const std::string& s) {
  // Russian letters are the code points U+0400 to U+047F, whose UTF-8 lead byte is 0xD0 or 0xD1;
  // "д", for example, is D0 B4. Latin text never contains either byte.
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '\xD0' || c == '\xD1'; });
}

// The user's locale picks the language: C and an English locale get the
// English texts, a Russian one the Russian catalogue, for --help, CLI11's
// usage errors and the core's messages alike.
TEST(Cli, SpeaksTheLanguageOfTheUsersLocale) {
  TempDir dir;
  const std::string zero = dir / "zero.txt";
  // The length 4 is passed explicitly because a plain literal would stop at the NUL. The zero byte
  // is therefore the 2nd, which the expected messages name.
  WriteFile(zero, std::string("a\0b\n", 4));
  struct Case {
    std::string locale, help, usage, core;
  };
  const std::string english[] = {
      "Print this help message and exit",
      "kelvora-cli: error on the command line: --output is required\nMore: kelvora-cli render --help",
      "kelvora-cli: The file “" + zero + "” is not text: it holds a zero byte (byte 2 from the start)"};
  const std::vector<Case> cases{
      {"C", english[0], english[1], english[2]},
      {"en_US.UTF-8", english[0], english[1], english[2]},
      {"ru_RU.UTF-8", "Показать эту справку и выйти",
       "kelvora-cli: ошибка в командной строке: не указан --output\nПодробнее: kelvora-cli render --help",
       "kelvora-cli: Файл «" + zero + "» не является текстовым: в нём нулевой байт (байт 2 от начала)"},
  };
  // Each locale is checked on three separate paths: the help text, a usage error from option
  // parsing and an error raised by the core.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    testsupport::RunOptions o;
    // LC_ALL overrides LANG and LANGUAGE overrides message catalogues. Emptying both leaves LANG
    // alone to pick the language.
    o.env = {{"LANG", c.locale}, {"LC_ALL", ""}, {"LANGUAGE", ""}};
    const Outcome help = Cli({"render", "--help"}, o);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(c.help), std::string::npos) << help.out;
    // render without -o is the usage error; its status is 2 in every language.
    const Outcome usage = Cli({"render", "word"}, o);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find(c.usage), std::string::npos) << usage.err;
    const Outcome core = Cli({"batch", zero}, o);
    EXPECT_EQ(core.status, 2);
    EXPECT_NE(core.err.find(c.core), std::string::npos) << core.err;
    // Nothing of the other language slips in.
    const bool russian = c.locale.starts_with("ru");
    // The output must contain Cyrillic exactly when the locale is Russian. This catches English
    // left untranslated and Russian leaking into C or en_US.
    EXPECT_EQ(HasCyrillic(help.out + usage.err + core.err), russian) << help.out << usage.err << core.err;
    if (russian) {
      // Checked separately because the option's English description could sit beside Russian text
      // and still pass the Cyrillic test.
      EXPECT_EQ(help.out.find("Text to speak"), std::string::npos) << help.out;
    }
  }
}

// A Russian locale writes numbers with a comma; the table keeps the point.
TEST(Cli, ManifestNumbersKeepTheirPointUnderARussianLocale) {
  TempDir dir;
  WriteFile(dir / "list.txt", "мама\n");
  testsupport::RunOptions o;
  o.env = {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LANGUAGE", ""}};
  // The "-20.5" argument itself is written with a point; under ru_RU the parse of this value and
  // the printing of the table's numbers must both stay locale-independent.
  const Outcome out = Cli({"batch", dir / "list.txt", "--loudness", "-20.5", "--manifest", dir / "list.csv"}, o);
  ASSERT_EQ(out.status, 0) << out.err;
  const auto rows = Lines(ReadFile(dir / "list.csv"));
  ASSERT_EQ(rows.size(), 2u);
  // A plain comma split without CSV quoting is enough here, since the single word "мама" needs no
  // quotes.
  const auto fields = [](const std::string& row) {
    std::vector<std::string> f;
    std::istringstream in(row);
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    return f;
  };
  const auto header = fields(rows[0]), row = fields(rows[1]);
  // A number printed as "-20,50" would split into an extra field, so the row would be longer than
  // the header. This catches a comma before the regex is even reached.
  ASSERT_EQ(row.size(), header.size()) << rows[1];
  // Per the header, fields 3 to 6 are duration_s, peak_dbfs, loudness_lufs and gain_db.
  for (std::size_t i = 3; i <= 6; ++i)  // duration, peak, loudness, gain
    EXPECT_TRUE(std::regex_match(row[i], std::regex("-?[0-9]+\\.[0-9]+"))) << header[i] << ": " << row[i];
  // Field 5 is the measured loudness, which must land within 0.5 of the level asked for.
  EXPECT_NEAR(std::stod(row[5]), -20.5, 0.5) << "the --loudness asked for";
}

TEST(Cli, BadUsageAndValuesExitTwoNamingTheOption) {
  TempDir dir;
  WriteFile(dir / "файл", "");
  WriteFile(dir / "почти.txt", "мама\nпа\xFFпа\n");
  // The third line " м а" is trimmed to "м а", which still has an inner space. The blank second
  // line is skipped, not refused.
  WriteFile(dir / "слоги.txt", "ма\n\n м а\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string piece;
  };
  const std::vector<Case> cases{
      {{}, 2, "--help"},
      {{"sing"}, 2, "нет команды «sing»; команды: voices, say, render, batch, words"},
      {{"--bogus"}, 2, "неизвестный параметр «--bogus»"},
      {{"words", "-n", "3", "--bogus"}, 2, "параметр: «--bogus»\nПодробнее: kelvora-cli words --help"},
      {{"words", "-n", "3", "лишнее", "ещё"}, 2, "«лишнее», «ещё»"},
      {{"say", "--format", "8k8", "да"}, 2, "«--format»\nПодробнее: kelvora-cli say --help"},
      {{"words", "-n", "3", "-n", "4"}, 2, "--count указан больше одного раза"},
      {{"words", "-n"}, 2, "--count: не указано значение"},
      {{"batch"}, 2, "не указан LIST\nПодробнее: kelvora-cli batch --help"},
      {{"render", "-o", dir / "x.wav", "--rate", "11", "да"}, 2, "--rate"},
      {{"render", "-o", dir / "x.wav", "--rate", "быстро", "да"}, 2, "«быстро»"},
      {{"render", "-o", dir / "x.wav", "--volume", "101", "да"}, 2, "--volume"},
      {{"render", "-o", dir / "x.wav", "--format", "44k8", "да"}, 2, "16k16"},
      {{"render", "-o", dir / "x.wav", "--channels", "3", "да"}, 2, "--channels"},
      {{"render", "-o", dir / "x.wav", "--format", "17", "да"}, 2, "--format"},
      {{"render", "-o", dir / "x.wav", "--voice", "999", "да"}, 2, "--voice"},
      {{"render", "-o", dir / "x.wav", "--voice", "нет/такого", "да"}, 2, "kelvora-cli voices"},
      {{"render", "-o", dir / "x.wav", "--loudness", "громко", "да"}, 2, "--loudness"},
      {{"render", "-o", dir / "x.wav", "--loudness", "3", "да"}, 2, "--loudness"},
      {{"render", "-o", dir / "x.wav", "--loudness", "", "да"}, 2, "--loudness: пустое значение недопустимо"},
      // An empty value is never read as "not given".
      {{"batch", "-", "--out-dir", dir.path(), "--manifest", ""}, 2, "--manifest: пустое значение недопустимо"},
      {{"render", "-o", "", "да"}, 2, "--output: пустое значение недопустимо"},
      {{"words", "-n", "3", "--seed", ""}, 2, "--seed: пустое значение недопустимо"},
      {{"render", "-o", dir / "x.wav", "--loudness", "-23", "--volume", "0", "да"}, 2, "--volume 0"},
      {{"render", "да"}, 2, "не указан --output"},
      {{"render", "-o", dir / "нет/x.wav", "да"}, 2, "--output: папка «" + (dir / "нет") + "» не существует"},
      {{"render", "-o", dir.path(), "да"}, 2, "--output: «" + dir.path() + "» — папка"},
      {{"render", "-o", "/proc/kelvora.wav", "да"}, 1, "«/proc/kelvora.wav»"},  // a folder that takes no files
      {{"words"}, 2, "--count"},
      {{"words", "-n", "много"}, 2, "-n"},
      {{"words", "-n", "3", "-s", "0"}, 2, "-s"},
      {{"words", "-n", "3", "--seed", "-1"}, 2, "--seed"},
      {{"words", "-n", "3", "--syllables-file", dir / "нет.txt"}, 2, "--syllables-file: файл «" + (dir / "нет.txt") + "» не найден"},
      {{"words", "-n", "3", "--stress", "middle"}, 2, "--stress"},
      {{"words", "-n", "3", "-s", "13"}, 2, "-s"},
      {{"words", "-n", "3", "--any", "--stress", "first"}, 2, "--any"},
      {{"batch", dir / "нет.txt"}, 2, "нет.txt"},
      {{"batch", dir / "почти.txt"}, 2, "Файл «" + (dir / "почти.txt") + "» в UTF-8, но в строке 2 байт 0xFF (14-й от начала)"},
      {{"words", "-n", "3", "--any", "--syllables-file", dir / "слоги.txt"}, 2,
       "--syllables-file: файл «" + (dir / "слоги.txt") + "», строка 3 «м а»: в слоге не может быть пробела"},
      {{"batch", "-"}, 2, "--out-dir"},
      {{"batch", "-", "--out-dir", dir / "нет"}, 2, "--out-dir"},
      {{"batch", "-", "--out-dir", dir.path(), "--jobs", "0"}, 2, "--jobs"},
      {{"batch", "-", "--out-dir", dir / "файл"}, 2, "--out-dir: «" + (dir / "файл") + "» не папка"},
      {{"batch", "-", "--out-dir", dir.path(), "--manifest", dir / "нет/m.csv"}, 2,
       "--manifest: папка «" + (dir / "нет") + "» не существует"},
  };
  // Every case must fail with its status, name the offending option or value, print nothing on
  // standard output, and use none of the English phrases listed below.
  for (const Case& c : cases) {
    const Outcome o = Cli(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(o.status, c.status) << shown << "\n" << o.err;
    EXPECT_NE(o.err.find(c.piece), std::string::npos) << shown << "\n" << o.err;
    EXPECT_TRUE(o.out.empty()) << shown;
    // These are the English phrasings of stock parse errors; any of them in the output would mean
    // an untranslated message reached the user.
    for (const char* english : {"is required", "not expected", "required but", "missing"})
      EXPECT_EQ(o.err.find(english), std::string::npos) << shown << "\n" << o.err;
  }
  // No case may leave a WAV behind. That includes the /proc case, which exits 1, not 2.
  EXPECT_TRUE(WavsIn(dir.path()).empty());
}

TEST(Cli, VoicesListAndJsonAgreeAndStartWithTheRussianVoices) {
  const Outcome plain = Cli({"voices"});
  const Outcome json = Cli({"voices", "--json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const auto lines = Lines(plain.out);
  // At least two voices must be listed, so both plain and JSON output have rows to compare.
  ASSERT_GE(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> cols;
    std::istringstream row(lines[i]);
    // Each plain row is tab-separated: index, id, language, description.
    for (std::string c; std::getline(row, c, '\t');) cols.push_back(c);
    ASSERT_EQ(cols.size(), 4u) << lines[i];
    // The index column must equal the row's position, counting from 0.
    EXPECT_EQ(cols[0], std::to_string(i));
    // The JSON object is rebuilt with exact key order and spacing, so both outputs must render
    // each voice identically, not merely hold the same data.
    const std::string entry = "{\"index\": " + cols[0] + ", \"id\": \"" + cols[1] + "\", \"language\": \"" + cols[2] +
                              "\", \"description\": \"" + cols[3] + "\"}";
    EXPECT_NE(json.out.find(entry), std::string::npos) << entry;
  }
  // For a one-digit index, find('\t', 2) finds the second tab, so the prefix is index plus id. The
  // first voice must be index 0 with id zle/ru.
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t', 2)), "0\tzle/ru");
  // A real JSON parser reads the same number of voices.
  const Outcome parsed = testsupport::Run("/usr/bin/python3", {"-c", "import json,sys; print(len(json.load(sys.stdin)))"},
                                          Input(json.out));
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, std::to_string(lines.size()) + "\n");
}

TEST(Cli, RenderWritesTheChosenFormatAtTheChosenLoudness) {
  TempDir dir;
  struct Case {
    std::string format;
    int rate;
    int subtype;
    double lufs;
    std::string text, speed;
    // A file shorter than 0.4 s has no gating block, so MeasuredLufs takes its short-window path.
    bool shorterThanABlock;  // measured over the whole file, not gated
  };
  // The first three cases exercise gated measurement at three rates and depths. The last, one word
  // at rate 10, must come out shorter than a block.
  const std::vector<Case> cases{
      {"16k16", 16000, SF_FORMAT_PCM_16, -23, "мама мыла раму", "0", false},
      {"8", 11025, SF_FORMAT_PCM_U8, -30, "мама мыла раму", "0", false},
      {"12k16", 12000, SF_FORMAT_PCM_16, -16, "мама мыла раму", "0", false},
      {"8k16", 8000, SF_FORMAT_PCM_16, -20, "да", "10", true},
  };
  for (const Case& c : cases) {
    const std::string file = dir / (c.format + ".wav");
    const Outcome o = Cli({"render", "-o", file, "--format", c.format, "--loudness", std::to_string(c.lufs),
                           "--rate", c.speed, c.text});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto w = ReadWav(file);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.subtype, c.subtype);
    // This confirms each case really lands on its intended side of 0.4 s, so both measuring paths
    // are covered.
    EXPECT_EQ(w.Seconds() < 0.4, c.shorterThanABlock) << w.Seconds();
    EXPECT_NEAR(MeasuredLufs(w), c.lufs, 0.5) << c.format;
    // Reaching the loudness must never push the peak above -1 dBFS.
    EXPECT_LE(PeakDbfs(w.samples), -1.0);
  }
  EXPECT_EQ(WavsIn(dir.path()).size(), cases.size());
}

TEST(Cli, RenderReadsStandardInputAndMatchesTheSameTextGiven) {
  TempDir dir;
  // Two arguments are joined with a space; the same words typed on standard input with a trailing
  // newline must give a byte-identical file.
  ASSERT_EQ(Cli({"render", "-o", dir / "args.wav", "привет", "мир"}).status, 0);
  const Outcome o = Cli({"render", "-o", dir / "stdin.wav", "-"}, Input("привет мир\n"));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFile(dir / "args.wav"), ReadFile(dir / "stdin.wav"));
  // Byte equality alone would pass for two empty renders, so the file must also hold more than 0.3
  // s of sound.
  EXPECT_GT(ReadWav(dir / "args.wav").Seconds(), 0.3);
}

TEST(Cli, TextBeginningWithADashFollowsTwoDashes) {
  TempDir dir;
  // "--" ends option parsing, so "-5" is taken as text, not as an option.
  const Outcome o = Cli({"render", "-o", dir / "args.wav", "--", "-5", "градусов"});
  ASSERT_EQ(o.status, 0) << o.err;
  // With no text argument at all the command reads standard input, as with "-".
  ASSERT_EQ(Cli({"render", "-o", dir / "stdin.wav"}, Input("-5 градусов")).status, 0);
  EXPECT_EQ(ReadFile(dir / "args.wav"), ReadFile(dir / "stdin.wav"));
}

TEST(Cli, BatchWritesOneFileALineAndAManifest) {
  TempDir dir;
  // Blank lines are skipped; the repeated line is written once; a comma and
  // a quote must survive the CSV.
  WriteFile(dir / "list.txt", "привет\n\nмир\n   \nда, \"нет\"\nпривет\n");
  const Outcome o = Cli({"batch", dir / "list.txt", "--manifest", dir / "list.csv", "--jobs", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Off a terminal, standard error must stay empty: no progress bar.
  EXPECT_TRUE(o.err.empty()) << "no progress bar off a terminal: " << o.err;
  EXPECT_EQ(WavsIn(dir.path()), (std::set<std::string>{"привет.wav", "мир.wav", "да, \"нет\".wav"}));
  const auto rows = Lines(ReadFile(dir / "list.csv"));
  // Header plus three rows, one per distinct text. The repeated привет appears once, under its
  // later list line, 6.
  ASSERT_EQ(rows.size(), 4u);
  // Rows end in "\r" because the table uses CRLF, and Lines keeps it.
  EXPECT_EQ(rows[0], "line,file,text,duration_s,peak_dbfs,loudness_lufs,gain_db,peak_limited,ipa,stress\r");
  const std::string mir = "3,мир.wav,мир,";
  EXPECT_TRUE(rows[1].starts_with(mir)) << rows[1];
  // The CSV quotes any field containing a comma or a quote and doubles each inner quote, so `да,
  // "нет"` becomes `"да, ""нет"""`.
  EXPECT_TRUE(rows[2].starts_with("5,\"да, \"\"нет\"\".wav\",\"да, \"\"нет\"\"\",")) << rows[2];
  EXPECT_TRUE(rows[3].starts_with("6,привет.wav,привет,")) << rows[3];
  // The duration column is the file's own.
  const auto w = ReadWav(dir / "мир.wav");
  // stod stops at the comma after the duration. The value must match the WAV's own length within 1
  // ms.
  EXPECT_NEAR(std::stod(rows[1].substr(mir.size())), w.Seconds(), 0.001);
  // Without --loudness, gain is 0.00 and the peak limiter did not act.
  EXPECT_NE(rows[1].find(",0.00,no,"), std::string::npos) << rows[1];
}

// The manifest row of a batch of one line, written with its TextGrid into `dir`.
std::string OneLineBatchRow(const TempDir& dir, const std::string& line) {
  // Reading the list from standard input requires --out-dir. --textgrid makes the TextGrid the
  // tests below inspect.
  const Outcome o = Cli({"batch", "-", "--out-dir", dir.path(), "--manifest", dir / "a.csv", "--textgrid"},
                        Input(line + "\n"));
  EXPECT_EQ(o.status, 0) << o.err;
  const auto rows = Lines(ReadFile(dir / "a.csv"));
  EXPECT_EQ(rows.size(), 2u);
  // On a wrong row count an empty string is returned instead of indexing past the end; the
  // caller's checks then fail on content.
  return rows.size() == 2 ? rows[1] : std::string();
}

TEST(Cli, AForeignWordLeavesNoLanguageTagInTheIpa) {
  // eSpeak NG switches to English for a Latin word and back, and says so among its phonemes.
  TempDir dir;
  const std::string row = OneLineBatchRow(dir, "мама file");
  // Starting after the second-to-last comma takes the last two fields, ipa and stress, and the
  // trailing "\r". The find calls below only need the IPA inside that span.
  const std::string ipa = row.substr(row.rfind(",", row.rfind(",") - 1) + 1);
  // The Russian word must still be transcribed with its stress mark and a space after it.
  EXPECT_NE(ipa.find("ˈɑma "), std::string::npos) << row;
  // The language switch shows as parenthesised tags; no '(' may survive in the IPA or in the
  // TextGrid.
  EXPECT_EQ(ipa.find('('), std::string::npos) << row;
  EXPECT_EQ(ReadFile(dir / "мама file.TextGrid").find('('), std::string::npos);
}

TEST(Cli, AWordLeftUnmarkedKeepsTheEnginesStressBesideAMarkedOne) {
  TempDir dir;
  // "+" before a vowel marks stress, so only the second word is marked; the first keeps the
  // engine's stress.
  const std::string row = OneLineBatchRow(dir, "повесили з+амок");
  // ipa, then the first word's stressed syllable
  EXPECT_TRUE(row.ends_with(",pʌvʲˈesʲiɭʲɪ zˈɑmək,2\r")) << row;
  // The TextGrid's name drops the stress mark, as the WAV's does.
  const std::string grid = ReadFile(dir / "повесили замок.TextGrid");
  std::size_t points = 0;
  // Counts the "points [" entries; one stress point per word makes 2.
  for (std::size_t at = grid.find("points ["); at != std::string::npos; at = grid.find("points [", at + 1)) ++points;
  EXPECT_EQ(points, 2u) << grid;
}

TEST(Cli, BatchLevelsEveryFileAndSaysWhereThePeakStoppedIt) {
  TempDir dir;
  WriteFile(dir / "list.txt", "мама\nздравствуйте\nпапа\n");
  const Outcome o = Cli({"batch", dir / "list.txt", "--loudness", "-23", "--manifest", dir / "a.csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Each file is levelled on its own, so a short word and a long one both land at -23 LUFS.
  for (const char* name : {"мама.wav", "здравствуйте.wav", "папа.wav"}) {
    const auto w = ReadWav(dir / name);
    EXPECT_NEAR(MeasuredLufs(w), -23, 0.5) << name;
  }
  // -3 LUFS cannot be reached under a -1 dBFS peak.
  const Outcome loud = Cli({"batch", dir / "list.txt", "--loudness", "-3", "--manifest", dir / "b.csv"});
  ASSERT_EQ(loud.status, 0) << loud.err;
  const auto rows = Lines(ReadFile(dir / "b.csv"));
  ASSERT_EQ(rows.size(), 4u);
  // Every data row must carry ",yes," in peak_limited.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i].find(",yes,"), std::string::npos) << rows[i];
  for (const char* name : {"мама.wav", "здравствуйте.wav", "папа.wav"}) {
    const auto w = ReadWav(dir / name);
    EXPECT_LE(PeakDbfs(w.samples), -1.0) << name;
    // Held by the limiter, the peak sits just under -1 dBFS: at most -1.0 and above -1.2.
    EXPECT_GT(PeakDbfs(w.samples), -1.2) << name;
  }
  // Two channels of the same sound are measured as a listener's meter measures the file.
  const Outcome stereo =
      Cli({"batch", dir / "list.txt", "--loudness", "-23", "--channels", "2", "--manifest", dir / "c.csv"});
  ASSERT_EQ(stereo.status, 0) << stereo.err;
  const auto stereoRows = Lines(ReadFile(dir / "c.csv"));
  ASSERT_EQ(stereoRows.size(), 4u);
  for (const char* name : {"мама.wav", "здравствуйте.wav", "папа.wav"}) {
    const auto w = ReadWav(dir / name);
    ASSERT_EQ(w.channels, 2) << name;
    EXPECT_NEAR(MeasuredLufs(w), -23, 0.5) << name;
  }
  // The manifest's loudness column shows the target, -23.00, for the stereo file too.
  EXPECT_NE(stereoRows[1].find(",-23.00,"), std::string::npos) << stereoRows[1];
}

TEST(Cli, BatchRefusesEveryBadLineAndWritesNothing) {
  TempDir dir;
  WriteFile(dir / "list.txt",
            "хорошо\nпапка/файл\n..\nтоже хорошо\n.\nтаб\tуляция\nc1\u0085x\nкто\u202Etxt.exe\n\u2067изол\n");
  const Outcome o = Cli({"batch", dir / "list.txt", "--manifest", dir / "list.csv"});
  // One bad line fails the whole batch with status 2, before any file is written.
  EXPECT_EQ(o.status, 2);
  // C1 controls and the bidirectional overrides and isolates are refused and shown as the C0 ones are.
  for (const char* piece : {"Строка 2 «папка/файл»", "Строка 3 «..»", "Строка 5 «.»", "Строка 6 «таб",
                            "Строка 7 «c1⟨U+0085⟩x» не может быть именем файла: в ней управляющий символ U+0085",
                            "Строка 8 «кто⟨U+202E⟩txt.exe» не может быть именем файла: в ней управляющий символ "
                            "направления письма U+202E",
                            "Строка 9 «⟨U+2067⟩изол»"})
    EXPECT_NE(o.err.find(piece), std::string::npos) << piece << "\n" << o.err;
  // Valid lines are not named in the error, only the refused ones.
  EXPECT_EQ(o.err.find("Строка 1"), std::string::npos);
  EXPECT_EQ(o.err.find("Строка 4"), std::string::npos);
  // However many lines are bad, the message names the first 20 and counts the rest.
  std::string bad;
  // 1000 lines, each containing a slash, so all are refused.
  for (int i = 0; i < 1000; ++i) bad += "плохо/" + std::to_string(i) + "\n";
  const Outcome many = Cli({"batch", "-", "--out-dir", dir.path()}, Input(bad));
  EXPECT_EQ(many.status, 2);
  // The error names the first 20 bad lines, counts the other 980, and names no 21st.
  EXPECT_NE(many.err.find("Строка 20 «плохо/19»"), std::string::npos) << many.err;
  EXPECT_EQ(many.err.find("Строка 21 "), std::string::npos) << many.err;
  EXPECT_NE(many.err.find("\nи ещё строк: 980\n"), std::string::npos) << many.err;
  EXPECT_TRUE(WavsIn(dir.path()).empty());
  // A refused batch writes no manifest either.
  EXPECT_FALSE(fs::exists(dir / "list.csv"));
  // A line whose file would be the list itself.
  WriteFile(dir / "сам.wav", "другой\nсам\n");
  const Outcome self = Cli({"batch", dir / "сам.wav"});
  EXPECT_EQ(self.status, 2);
  EXPECT_NE(self.err.find("Строка 2 «сам»"), std::string::npos) << self.err;
  EXPECT_EQ(WavsIn(dir.path()), std::set<std::string>{"сам.wav"});
  // The list must be left untouched, not overwritten with speech.
  EXPECT_EQ(ReadFile(dir / "сам.wav"), "другой\nсам\n");
  // A table that would land on the list or on one of the batch's own files.
  WriteFile(dir / "слова.txt", "раз\nдва\n");
  struct Clash {
    std::string manifest, piece;
    bool textgrid = false;
  };
  // The manifest path is checked against the list, a line's WAV and a line's TextGrid. "/./" tests
  // that the same file is recognised under another spelling of its path.
  for (const Clash& c : {Clash{dir / "слова.txt", "это сам список"}, Clash{dir / "два.wav", "это файл строки 2"},
                         Clash{dir.path() + "/./слова.txt", "это сам список"},
                         Clash{dir / "раз.TextGrid", "это TextGrid строки 1", true}}) {
    std::vector<std::string> args = {"batch", dir / "слова.txt", "--manifest", c.manifest};
    if (c.textgrid) args.push_back("--textgrid");
    const Outcome clash = Cli(args);
    EXPECT_EQ(clash.status, 2) << c.manifest;
    EXPECT_NE(clash.err.find("--manifest: «" + c.manifest + "» — " + c.piece), std::string::npos) << clash.err;
  }
  EXPECT_EQ(ReadFile(dir / "слова.txt"), "раз\nдва\n");
  EXPECT_EQ(WavsIn(dir.path()), std::set<std::string>{"сам.wav"});
  EXPECT_FALSE(fs::exists(dir / "раз.TextGrid"));
  // Stress variants of one word would be one file: the batch names both lines and writes nothing.
  const Outcome variants = Cli({"batch", "-", "--out-dir", dir.path()}, Input("п+акута\nмама\nпакут+а\nмама\n"));
  EXPECT_EQ(variants.status, 2);
  EXPECT_NE(variants.err.find("Строка 1 «п+акута» и Строка 3 «пакут+а» различаются только знаками ударения; обе "
                              "стали бы файлом «пакута.wav»"),
            std::string::npos)
      << variants.err;
  EXPECT_EQ(WavsIn(dir.path()), std::set<std::string>{"сам.wav"});
}

TEST(Cli, BatchFailureOnDiskExitsOneNamingLineAndFile) {
  TempDir dir;
  std::string longLine;
  // "мама мыла раму " is 27 bytes; six of them make a 162-byte name, and speech long enough to
  // exceed the size limit.
  for (int i = 0; i < 6; ++i) longLine += "мама мыла раму ";  // a name, and a file beyond the limit
  Outcome o;
  {
    // The limit lives only in this block, so it is lifted before the test continues. 48 KiB lets
    // "да" through but not the long line.
    const testsupport::FileSizeLimit full(48 * 1024);  // the child inherits it
    ASSERT_TRUE(full.ok());
    // One job makes the order fixed: "да" is written before the long line fails.
    o = Cli({"batch", "-", "--out-dir", dir.path(), "--jobs", "1"}, Input("да\n" + longLine + "\n"));
  }
  // A disk failure is status 1, unlike the input errors' 2.
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("Строка 2"), std::string::npos) << o.err;
  // 20 bytes are "мама мыла " (18) plus the two-byte "р", a whole UTF-8 prefix of the line
  // expected in the message.
  EXPECT_NE(o.err.find(longLine.substr(0, 20)), std::string::npos) << o.err;
  // The failed line leaves no partial WAV; the file written before it stays.
  EXPECT_EQ(WavsIn(dir.path()), std::set<std::string>{"да.wav"});
}

TEST(Cli, BatchGivesByteIdenticalFilesRunAfterRun) {
  TempDir dir;
  std::string list;
  for (const char* w : {"мама", "папа", "бабушка", "дедушка", "кот", "собака", "дом"}) list += std::string(w) + "\n";
  struct Case {
    std::string jobs;
    std::vector<std::string> options;
  };
  // Both engines: Festival's voice loads once and its workers share it.
  const std::vector<std::string> festival = {"--voice", "festival/msu_ru_nsh_clunits"};
  // One and two jobs, with and without levelling, and for Festival; each combination is run twice.
  for (const Case& c : {Case{"1", {}}, Case{"2", {}}, Case{"1", {"--loudness", "-20"}}, Case{"2", {"--loudness", "-20"}},
                        Case{"2", festival}, Case{"1", {"--voice", "festival/msu_ru_nsh_clunits", "--loudness", "-20"}}}) {
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
      // The tag is jobs plus the first three characters of each option: "2" with the Festival
      // voice gives "2--vfes". Each run directory is therefore distinct.
      std::string tag = c.jobs;
      for (const auto& o : c.options) tag += o.substr(0, 3);
      const std::string out = dir / ("run" + tag + std::to_string(run));
      fs::create_directory(out);
      std::vector<std::string> args{"batch", "-", "--out-dir", out, "--jobs", c.jobs};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const Outcome o = Cli(args, Input(list));
      ASSERT_EQ(o.status, 0) << o.err;
      std::vector<std::string> bytes;
      // WavsIn is sorted by name, so both runs' byte vectors are in the same order and compare
      // pairwise.
      for (const auto& name : WavsIn(out)) bytes.push_back(ReadFile(out + "/" + name));
      // Seven distinct words give seven files.
      ASSERT_EQ(bytes.size(), 7u);
      if (run == 0) first = bytes;
      else EXPECT_EQ(bytes, first) << "--jobs " << c.jobs << " " << (c.options.empty() ? "" : c.options.back());
    }
  }
}

// Each file of a batch is what a lone render of its line writes: it starts
// and ends where that does, not shifted or cut by the file before it, and
// a line that says nothing carries nothing of the line before.
TEST(Cli, EachBatchFileHoldsItsOwnLineAsALoneRenderDoes) {
  TempDir dir;
  const std::vector<std::string> lines = {"мама", "папа", "собака", "!", "здравствуйте", "да"};
  std::string list;
  for (const auto& l : lines) list += l + "\n";
  WriteFile(dir / "list.txt", list);
  fs::create_directory(dir / "batch");
  ASSERT_EQ(Cli({"batch", dir / "list.txt", "--out-dir", dir / "batch", "--jobs", "1"}).status, 0);
  // Index of the first sample, or with `last` the last one, whose magnitude exceeds 0.015; -1 when
  // none does.
  const auto loud = [](const std::vector<float>& s, bool last) -> long {
    for (std::size_t k = 0; k < s.size(); ++k) {
      const std::size_t i = last ? s.size() - 1 - k : k;
      if (std::fabs(s[i]) > 0.015f) return static_cast<long>(i);
    }
    return -1;
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ASSERT_EQ(Cli({"render", "-o", dir / "lone.wav", line}).status, 0);
    const auto lone = ReadWav(dir / "lone.wav");
    const auto inBatch = ReadWav(dir / ("batch/" + line + ".wav"));
    ASSERT_TRUE(lone.ok && inBatch.ok);
    // "!" is silent when rendered alone, so its batch file must hold no sound either, none left
    // over from "собака" before it.
    if (loud(lone.samples, false) < 0) {
      EXPECT_EQ(loud(inBatch.samples, false), -1) << "the line before sounds in it";
      continue;
    }
    // Integer division: 22050 Hz gives 44 samples, about 2 ms.
    const long twoMs = lone.rate / 500;
    // The two files must have the same length to within 2 ms.
    EXPECT_LE(std::labs(static_cast<long>(inBatch.samples.size()) - static_cast<long>(lone.samples.size())), twoMs);
    // Sound must start at the same sample within 2, so nothing shifts the batch file's start; the
    // end may differ by up to 2 ms.
    EXPECT_LE(std::labs(loud(inBatch.samples, false) - loud(lone.samples, false)), 2);
    EXPECT_LE(std::labs(loud(inBatch.samples, true) - loud(lone.samples, true)), twoMs);
  }
}

// kelvora-cli started on a pseudo-terminal, as a user at a terminal starts
// it; `master` is the terminal's other end.
pid_t StartOnTerminal(const std::vector<std::string>& args, int& master) {
  std::vector<std::string> store{KELVORA_CLI};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  // forkpty gives the child the terminal's slave end as standard input, output and error, and
  // makes it the child's controlling terminal.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Output and error of a run on a pseudo-terminal, as a user at a terminal sees them.
Outcome OnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  const pid_t pid = StartOnTerminal(args, master);
  Outcome o;
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) o.out.append(buf, static_cast<std::size_t>(n));
  close(master);
  // The child is reaped only after its output is drained, so it never blocks on a full terminal
  // buffer.
  o.status = testsupport::Wait(pid);
  return o;
}

TEST(Cli, BatchShowsAProgressBarOnATerminalOnly) {
  TempDir dir;
  WriteFile(dir / "list.txt", "раз\nдва\nтри\n");
  const Outcome shown = OnTerminal({"batch", dir / "list.txt"});
  ASSERT_EQ(shown.status, 0) << shown.out;
  // "\r[" means the bar is redrawn in place; "] 3/3" and a files-per-second rate show it was
  // updated to the end.
  EXPECT_NE(shown.out.find("\r["), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("] 3/3"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("файл/с"), std::string::npos) << shown.out;
  const Outcome quiet = OnTerminal({"batch", dir / "list.txt", "--quiet"});
  ASSERT_EQ(quiet.status, 0) << quiet.out;
  // --quiet keeps even a terminal free of the bar.
  EXPECT_EQ(quiet.out, "");
}

// A batch of 20,000 words into dir/out with a manifest, on two workers,
// under way: a few files written already.
pid_t StartLongBatch(const TempDir& dir) {
  // --unique with a seed gives 20000 distinct names. --allow-real-words and --any skip the
  // dictionary and stress checks, so the list is made quickly.
  const Outcome list =
      Cli({"words", "-n", "20000", "-s", "4", "--seed", "3", "--unique", "--allow-real-words", "--any"});
  EXPECT_EQ(list.status, 0);
  WriteFile(dir / "list.txt", list.out);
  fs::create_directory(dir / "out");
  const pid_t pid = testsupport::Start(KELVORA_CLI,
                                       {"batch", dir / "list.txt", "--out-dir", dir / "out", "--jobs", "2",
                                        "--manifest", dir / "list.csv"},
                                       dir / "stdout", dir / "stderr");
  // However slow the machine.
  for (int i = 0; i < 6000 && WavsIn(dir / "out").size() < 3; ++i) usleep(10000);
  return pid;
}

TEST(Cli, InterruptedBatchStopsWithCompleteFilesOnly) {
  TempDir dir;
  const pid_t pid = StartLongBatch(dir);
  ASSERT_GE(WavsIn(dir / "out").size(), 3u);
  kill(pid, SIGINT);
  // 130 is 128 plus SIGINT's number, 2.
  EXPECT_EQ(testsupport::Wait(pid), 130) << ReadFile(dir / "stderr");
  const auto written = WavsIn(dir / "out");
  // Fewer than 20000 files proves the signal cut the batch short rather than arriving after it
  // finished.
  EXPECT_LT(written.size(), 20000u);
  // The user is told how far it got: every finished file, no more.
  // A regular expression, not sscanf: glibc's sscanf misreads a format of Cyrillic
  // and spaces in a UTF-8 locale, as the test's is.
  const std::string err = ReadFile(dir / "stderr");
  std::smatch told;
  // regex_match must cover the whole of standard error, so this one line is all it may hold.
  ASSERT_TRUE(std::regex_match(err, told, std::regex("kelvora-cli: Остановлено: записано ([0-9]+) из 20000\n"))) << err;
  // The count reported must equal the WAVs actually present.
  EXPECT_EQ(std::stoul(told.str(1)), written.size()) << err;
  // Only finished .wav files remain; a temporary file would fail here.
  for (const auto& e : fs::directory_iterator(dir / "out"))
    EXPECT_EQ(e.path().extension(), ".wav") << "left behind: " << e.path();
  for (const auto& name : written) EXPECT_TRUE(ReadWav(dir / ("out/" + name)).ok) << name;
  // An interrupted batch writes no manifest.
  EXPECT_FALSE(fs::exists(dir / "list.csv"));
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".kelvora-")) << e.path();
}

// The child processes of `pid`, as the kernel lists them.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  // /proc/PID/task/TID/children lists the children of one thread; the main thread's TID equals the
  // PID.
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

TEST(Cli, AKilledWorkerStopsTheBatchSayingHowFarItGotAndLeavesNoTemporaryFile) {
  TempDir dir;
  const pid_t pid = StartLongBatch(dir);
  // Waits up to 60 s for both workers of --jobs 2 to exist.
  for (int i = 0; i < 6000 && ChildrenOf(pid).size() < 2; ++i) usleep(10000);
  const std::vector<pid_t> workers = ChildrenOf(pid);
  ASSERT_EQ(workers.size(), 2u);
  // One worker is killed with no chance to clean up, so the parent must notice it and stop the
  // batch.
  kill(workers[0], SIGKILL);
  // A killed worker is a failure, status 1, not the 130 of a user's stop.
  EXPECT_EQ(testsupport::Wait(pid), 1) << ReadFile(dir / "stderr");
  const std::string err = ReadFile(dir / "stderr");
  // The message names the worker's signal, 9 for SIGKILL.
  EXPECT_NE(err.find("сигналом 9"), std::string::npos) << err;
  std::smatch told;
  ASSERT_TRUE(std::regex_search(err, told, std::regex("записано ([0-9]+) из 20000"))) << err;
  const auto written = WavsIn(dir / "out");
  EXPECT_EQ(std::stoul(told.str(1)), written.size());
  EXPECT_LT(written.size(), 20000u);
  for (const auto& e : fs::directory_iterator(dir / "out"))
    EXPECT_EQ(e.path().extension(), ".wav") << "left behind: " << e.path();
  for (const auto& name : written) EXPECT_TRUE(ReadWav(dir / ("out/" + name)).ok) << name;
  EXPECT_FALSE(fs::exists(dir / "list.csv"));
}

TEST(Cli, InterruptedRenderLeavesNoFile) {
  TempDir dir;
  std::string text;
  // 400 copies at a slow rate make speech long enough that the file is still being written when
  // the signal arrives.
  for (int i = 0; i < 400; ++i) text += "мама мыла раму, папа читал газету. ";
  const pid_t pid = testsupport::Start(KELVORA_CLI, {"render", "-o", dir / "long.wav", "--rate", "-10", text},
                                       dir / "stdout", dir / "stderr");
  // Wait until the file is being written, however slow the machine.
  const auto writing = [&] {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with(".kelvora-")) return true;
    return false;
  };
  for (int i = 0; i < 6000 && !writing(); ++i) usleep(10000);
  ASSERT_TRUE(writing());
  kill(pid, SIGINT);
  EXPECT_EQ(testsupport::Wait(pid), 130) << ReadFile(dir / "stderr");
  // The temporary file is removed on interrupt, and the final name is never created.
  EXPECT_FALSE(writing());
  EXPECT_FALSE(fs::exists(dir / "long.wav"));
}

// Standard input is held to the rules of a list file: it ends, and a read
// that cannot be done is an error, never an empty WAV with status 0.
TEST(Cli, StandardInputIsHeldToTheFileRules) {
  TempDir dir;
  WriteFile(dir / "almost.txt", "мама\nпа\xFFпа\n");
  struct Source {
    std::string name, piece;
  };
  const std::vector<Source> sources{
      {"/dev/zero", "Стандартный ввод не является текстовым: в нём нулевой байт (байт 1 от начала)"},
      {"endless text", "Стандартный ввод слишком велик: пришло больше 64 МБ"},
      {"closed", "Стандартный ввод закрыт"},
      {"a folder", "Стандартный ввод нельзя прочитать как текст: это папка"},
      {"almost UTF-8", "Стандартный ввод в UTF-8, но в строке 2 байт 0xFF (14-й от начала)"},
  };
  const std::vector<std::vector<std::string>> commands{{"render", "-o", dir / "r.wav"},
                                                       {"render", "-o", dir / "r.wav", "-"},
                                                       {"batch", "-", "--out-dir", dir.path()}};
  for (const Source& source : sources) {
    for (const auto& args : commands) {
      SCOPED_TRACE(source.name + ", " + args[0] + " " + args.back());
      int in = -1;
      pid_t writer = -1;
      std::pair<int, int> pipe{-1, -1};
      // /dev/zero's first byte is NUL, so the message names byte 1.
      if (source.name == "/dev/zero") in = open("/dev/zero", O_RDONLY | O_CLOEXEC);
      // O_DIRECTORY yields a descriptor for the folder itself, which the command must refuse as
      // text.
      if (source.name == "a folder") in = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (source.name == "almost UTF-8") in = open((dir / "almost.txt").c_str(), O_RDONLY | O_CLOEXEC);
      // An endless pipe must be cut off at 64 MB, not read until memory runs out.
      if (source.name == "endless text") {
        pipe = Pipe();
        writer = EndlessWriter(pipe.second, "мама мыла раму\n", {pipe.first});
        // The parent closes its write end, so only the writer holds one.
        close(pipe.second);
        in = pipe.first;
      }
      // With `in` still -1, the "closed" source starts the command with no descriptor 0.
      const pid_t pid = Spawn(args, in, -1, dir / "err");
      // The parent's copy of standard input is closed; the child has its own.
      if (in >= 0) close(in);
      // Every source must end in an input error within 60 s, including the endless one.
      EXPECT_EQ(EndWithin(pid, 60), "exit 2");
      EXPECT_NE(ReadFile(dir / "err").find(source.piece), std::string::npos) << ReadFile(dir / "err");
      // The writer ends once the command exits and nothing reads, so reaping it here returns.
      if (writer > 0) testsupport::Wait(writer);
      // No source may leave an empty or partial WAV.
      EXPECT_TRUE(WavsIn(dir.path()).empty());
    }
  }
}

// Ctrl-C or SIGTERM while standard input keeps the command waiting ends it
// at once with 130: nothing typed yet, half a line from a slow pipe, a list
// still coming; and Ctrl-C typed on the terminal it reads.
TEST(Cli, AStopWhileStandardInputWaitsEndsItAtOnce) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string written;
    int signal;
  };
  // No text, half a line without a newline, and a whole list still open; standard input never ends
  // in any case.
  const std::vector<Case> cases{
      {{"render", "-o", dir / "r.wav"}, "", SIGTERM},
      {{"render", "-o", dir / "r.wav", "-"}, "мама мыла", SIGINT},
      {{"say", "-"}, "мама", SIGTERM},
      {{"batch", "-", "--out-dir", dir.path()}, "мама\nпапа\n", SIGTERM},
      {{"batch", "-", "--out-dir", dir.path()}, "мама\nпапа\n", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.written + " " + std::to_string(c.signal));
    // `feed` is kept open through the signal, so the command never sees end of file.
    const auto [in, feed] = Pipe();
    // These few bytes fit in the pipe's buffer, so the write returns at once, before the command
    // starts reading.
    ASSERT_EQ(write(feed, c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
    const pid_t pid = Spawn(c.args, in, -1, dir / "err");
    close(in);
    // A signal sent before the handlers are installed would kill the process outright instead of
    // letting it exit 130.
    for (int i = 0; i < 3000 && !CatchesStopSignals(pid); ++i) usleep(10000);
    ASSERT_TRUE(CatchesStopSignals(pid));
    kill(pid, c.signal);
    EXPECT_EQ(EndWithin(pid, 20), "exit 130");  // the pipe is still open: only the signal ends it
    // The feed is closed only after the command has ended.
    close(feed);
    EXPECT_NE(ReadFile(dir / "err").find("Остановлено"), std::string::npos) << ReadFile(dir / "err");
  }
  // A user typing the text at a terminal presses Ctrl-C.
  int master = -1;
  const pid_t pid = StartOnTerminal({"render", "-o", dir / "t.wav"}, master);
  for (int i = 0; i < 3000 && !CatchesStopSignals(pid); ++i) usleep(10000);
  ASSERT_TRUE(CatchesStopSignals(pid));
  // "мама" is 8 bytes in UTF-8, plus \x03. The terminal turns \x03 into SIGINT for its foreground
  // process, as Ctrl-C would.
  ASSERT_EQ(write(master, "мама\x03", 9), 9);
  EXPECT_EQ(EndWithin(pid, 20), "exit 130");
  close(master);
  EXPECT_TRUE(WavsIn(dir.path()).empty());
  // Stopped while reading, the command must leave neither a WAV nor a temporary file.
  EXPECT_FALSE(LeftTemporaryFiles(dir.path()));
}

// As root, a device, a pipe, a socket or a folder under an output's name
// would be replaced by a regular file, or written into: every output is
// refused, before anything is spoken, unless it is a regular file or a link
// to one (or to nothing).
TEST(Cli, OutputsThatAreNotRegularFilesAreRefusedBeforeAnySpeech) {
  TempDir dir, logs;
  // mknod needs privileges to create a character device, hence the test's comment about root. The
  // test records the error text for each failed call.
  const auto node = [&](const std::string& name, mode_t mode, dev_t device) {
    EXPECT_EQ(mknod((dir / name).c_str(), mode, device), 0) << name << ": " << std::strerror(errno);
    return dir / name;
  };
  // 1,3 and 1,7 are the device numbers of /dev/null and /dev/full on Linux.
  const std::string null = node("null", S_IFCHR | 0666, makedev(1, 3));
  const std::string full = node("full", S_IFCHR | 0666, makedev(1, 7));
  const std::string fifo = node("fifo", S_IFIFO | 0666, 0);
  // A FIFO under the name a list line "канал" would turn into.
  node("канал.wav", S_IFIFO | 0666, 0);
  // A FIFO where render's --textgrid would write ok.TextGrid beside ok.wav.
  node("ok.TextGrid", S_IFIFO | 0666, 0);
  fs::create_directory(dir / "folder");
  fs::create_directory(dir / "папка.wav");
  fs::create_symlink(null, dir / "to-null");
  // Reached through /proc, this resolves to whatever the command's own standard output is.
  fs::create_symlink("/proc/self/fd/1", dir / "to-stdout");
  fs::create_symlink("/proc/self/fd/2", dir / "to-stderr");  // a regular file here
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "socket").c_str());
  // bind creates the socket node in the folder.
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  WriteFile(dir / "list.txt", "мама\nпапа\n");
  WriteFile(dir / "канал.txt", "мама\nканал\n");
  // "папка" would become папка.wav, which is a folder; this case runs with --textgrid.
  WriteFile(dir / "папка.txt", "мама\nпапка\n");
  struct Case {
    std::vector<std::string> args;
    std::string named, kind;
  };
  const std::vector<Case> cases{
      {{"render", "-o", null, "мама"}, "--output: «" + null + "»", "это устройство"},
      {{"render", "-o", fifo, "мама"}, "--output: «" + fifo + "»", "это именованный канал"},
      {{"render", "-o", dir / "socket", "мама"}, "--output", "это сокет"},
      {{"render", "-o", dir / "folder", "мама"}, "--output", "папка"},
      {{"render", "-o", dir / "to-null", "мама"}, "--output: «" + (dir / "to-null") + "»", "ссылка на устройство"},
      {{"render", "-o", dir / "to-stdout", "мама"}, "--output", "это стандартный вывод; WAV в стандартный вывод пишет -o -"},
      {{"render", "-o", dir / "to-stderr", "мама"}, "--output", "это ссылка в /proc («/proc/self/fd/2»)"},
      {{"render", "-o", dir / "ok.wav", "--textgrid", "мама"}, "«" + (dir / "ok.TextGrid") + "»",
       "это именованный канал"},
      {{"batch", dir / "list.txt", "--manifest", full}, "--manifest: «" + full + "»", "это устройство"},
      {{"batch", dir / "list.txt", "--manifest", fifo}, "--manifest", "это именованный канал"},
      {{"batch", dir / "list.txt", "--manifest", dir / "folder"}, "--manifest", "папка"},
      {{"batch", dir / "канал.txt"}, "Строка 2 «канал»", "это именованный канал"},
      {{"batch", dir / "папка.txt", "--textgrid"}, "Строка 2 «папка»", "это папка"},
      {{"words", "-n", "3", "--table", fifo}, "--table: «" + fifo + "»", "это именованный канал"},
  };
  // Records each entry's type without following links, plus its device number. Replacing a node or
  // creating a file would change the map.
  const auto kinds = [&] {
    std::map<std::string, std::pair<fs::file_type, dev_t>> seen;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      struct stat st {};
      lstat(e.path().c_str(), &st);
      seen[e.path().filename().string()] = {e.symlink_status().type(), st.st_rdev};
    }
    return seen;
  };
  const auto before = kinds();
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    // Standard output is a pipe, so anything written on it can be seen afterwards.
    const auto [out, drain] = Pipe();
    // Standard input is closed, so no case can wait on it.
    const pid_t pid = Spawn(c.args, -1, drain, logs / "err");
    // With the parent's write end closed, the read below sees end of file once the child has
    // exited.
    close(drain);
    EXPECT_EQ(EndWithin(pid, 60), "exit 2");
    const std::string err = ReadFile(logs / "err");
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_NE(err.find(c.kind), std::string::npos) << err;
    char buf[256];
    // The child has already exited, so a read returning 0 means it wrote nothing at all on
    // standard output.
    EXPECT_EQ(read(out, buf, sizeof buf), 0) << "nothing on standard output";
    close(out);
    // No node was replaced, written into or added.
    EXPECT_EQ(kinds(), before) << "every node is as it was, and no file was written";
  }
  close(sock);
}

// "-o -" writes the WAV on standard output: a pipe gets the very bytes a
// file would, header and all, though it cannot seek back to the header.
TEST(Cli, RenderToADashWritesTheWavOnStandardOutput) {
  TempDir dir;
  // The default render and a levelled 8-bit one are both compared byte for byte.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--loudness", "-20", "--format", "8k8"}}) {
    std::vector<std::string> toFile{"render", "-o", dir / "file.wav", "мама мыла раму"};
    toFile.insert(toFile.end(), options.begin(), options.end());
    ASSERT_EQ(Cli(toFile).status, 0);
    std::vector<std::string> toDash{"render", "-o", "-", "мама мыла раму"};
    toDash.insert(toDash.end(), options.begin(), options.end());
    // A pipe cannot seek, so the header must be right before the data is sent.
    const auto [out, drain] = Pipe();
    const pid_t pid = Spawn(toDash, -1, drain, dir / "err");
    close(drain);
    std::string bytes;
    char buf[65536];
    // The pipe is drained before waiting: a WAV larger than the pipe's buffer would otherwise
    // block the child and the wait would time out.
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    close(out);
    EXPECT_EQ(EndWithin(pid, 60), "exit 0") << ReadFile(dir / "err");
    // The pipe must receive exactly the bytes the file holds, header included.
    EXPECT_EQ(bytes, ReadFile(dir / "file.wav"));
    EXPECT_GT(ReadWav(dir / "file.wav").Seconds(), 0.5);
    // Through a regular file as well.
    const Outcome o = Cli(toDash);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, bytes);
  }
  // Binary on a terminal helps nobody; a TextGrid has no name beside "-".
  const Outcome terminal = OnTerminal({"render", "-o", "-", "мама"});
  EXPECT_EQ(terminal.status, 2);
  EXPECT_NE(terminal.out.find("терминал"), std::string::npos) << terminal.out;
  // A TextGrid is named after the WAV, and "-" gives it no name, so the combination is refused.
  const Outcome grid = Cli({"render", "-o", "-", "--textgrid", "мама"});
  EXPECT_EQ(grid.status, 2);
  EXPECT_NE(grid.err.find("--textgrid"), std::string::npos) << grid.err;
  EXPECT_TRUE(grid.out.empty());
  EXPECT_TRUE(WavsIn(dir.path()) == std::set<std::string>{"file.wav"});
  EXPECT_FALSE(LeftTemporaryFiles(dir.path()));
}

// When a short window of the sound first rises above a twentieth of its
// peak, from `from` seconds on.
double VoicingFrom(const testsupport::Wav& w, double from) {
  float peak = 0;
  for (const float s : w.samples) peak = std::max(peak, std::fabs(s));
  // The window is 5 ms: 8000 Hz gives 40 samples. It moves a fifth of a window at a time, 1 ms.
  const auto window = static_cast<std::size_t>(w.rate / 200);
  for (auto at = static_cast<std::size_t>(from * w.rate); at + window < w.samples.size(); at += window / 5) {
    const std::vector<float> part(w.samples.begin() + static_cast<long>(at),
                                  w.samples.begin() + static_cast<long>(at + window));
    // Returns the window's start in seconds once its RMS passes a twentieth of the whole file's
    // peak; -1 if no window does.
    if (testsupport::Rms(part) > 0.05 * peak) return static_cast<double>(at) / w.rate;
  }
  return -1;
}

// Praat reads every TextGrid of a batch; each spans its WAV, has the four
// tiers, names the words; and where speech starts again after a pause, the
// phone it starts with is where the sound starts, at any rate and format.
TEST(Cli, TextGridsReadInPraatAndTimeTheSoundItself) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
      {"ох, мама", {"ох", "мама"}}, {"ага, луна", {"ага", "луна"}}, {"да, эхо", {"да", "эхо"}}};
  std::string list;
  for (const auto& [line, words] : lines) list += line + "\n";
  WriteFile(dir / "list.txt", list);
  // Three rates by two formats make six folders named format plus rate, e.g. "48k240" for 48k24 at
  // rate 0.
  for (const std::string rate : {"-10", "0", "10"}) {
    for (const std::string format : {"8k8", "48k24"}) {
      SCOPED_TRACE(rate + " " + format);
      const std::string out = dir / (format + rate);
      fs::create_directory(out);
      const Outcome o = Cli({"batch", dir / "list.txt", "--out-dir", out, "--rate", rate, "--format", format,
                             "--textgrid", "--jobs", "2"});
      ASSERT_EQ(o.status, 0) << o.err;
      for (const auto& [line, words] : lines) {
        SCOPED_TRACE(line);
        const auto wav = ReadWav(out + "/" + line + ".wav");
        ASSERT_TRUE(wav.ok);
        const testsupport::PraatTextGrid grid = testsupport::ReadTextGridInPraat(out + "/" + line + ".TextGrid");
        // The grid spans the WAV to within 1 ms.
        EXPECT_NEAR(grid.xmax, wav.Seconds(), 0.001);
        ASSERT_EQ(grid.tiers.size(), 4u);
        const std::vector<std::string> names{"words", "syllables", "phones", "stress"};
        for (std::size_t t = 0; t < 4; ++t) {
          EXPECT_EQ(grid.tiers[t].name, names[t]);
          // Words, syllables and phones are interval tiers; stress is a point tier.
          EXPECT_EQ(grid.tiers[t].kind, t < 3 ? "IntervalTier" : "TextTier");
        }
        std::vector<std::string> said;
        for (const auto& i : grid.tiers[0].intervals)
          if (!i.text.empty()) said.push_back(i.text);
        // Non-empty word intervals must be exactly the line's words; the comma adds no interval
        // text.
        EXPECT_EQ(said, words);
        EXPECT_EQ(grid.tiers[3].points.size(), words.size()) << "a stressed vowel a word";
        // The pause after the comma, and the phone that ends it.
        const auto& phones = grid.tiers[2].intervals;
        // Skips the first interval, which may be leading silence, and takes the first empty one
        // longer than 40 ms: the pause after the comma.
        const auto pause = std::find_if(phones.begin() + 1, phones.end(), [](const testsupport::PraatInterval& i) {
          return i.text.empty() && i.xmax - i.xmin > 0.04;
        });
        ASSERT_TRUE(pause != phones.end() && pause + 1 != phones.end());
        // Starting 20 ms into the pause keeps the fading end of the word before it out of the
        // search.
        const double onset = VoicingFrom(wav, pause->xmin + 0.02);
        // The phone after the pause must begin within 10 ms of where sound is heard again.
        EXPECT_NEAR((pause + 1)->xmin, onset, 0.010) << (pause + 1)->text;
      }
    }
  }
  // 24 bits at 48 kHz: the header says so, and nothing is clipped.
  const auto studio = ReadWav(dir / "48k240/ох, мама.wav");
  EXPECT_EQ(studio.rate, 48000);
  EXPECT_EQ(studio.subtype, SF_FORMAT_PCM_24);
  float peak = 0;
  for (const float x : studio.samples) peak = std::max(peak, std::fabs(x));
  // Below 0.99 shows no clipping; above 0.1 shows there is real signal.
  EXPECT_LT(peak, 0.99f);
  EXPECT_GT(peak, 0.1f);
  // The same options give the same grids.
  fs::create_directory(dir / "again");
  // A run with only the format and --textgrid must give byte-identical grids to the "48k240" run.
  ASSERT_EQ(Cli({"batch", dir / "list.txt", "--out-dir", dir / "again", "--format", "48k24", "--textgrid"}).status, 0);
  for (const auto& [line, words] : lines)
    EXPECT_EQ(ReadFile(dir / ("again/" + line + ".TextGrid")), ReadFile(dir / ("48k240/" + line + ".TextGrid")));
}

// Syllables are what is between the spaces around a line: a line padded
// with spaces makes no word with spaces in it.
TEST(Cli, SyllablesArePutTogetherWithoutTheSpacesAroundThem) {
  TempDir dir;
  // Plain space, tab, no-break space U+00A0 and ideographic space U+3000 all surround the
  // syllables.
  WriteFile(dir / "слоги.txt", " ма \n\tпа\n\u00A0ла\u3000\n");
  // Each list is checked both with --any and with the default rules.
  for (const std::vector<std::string>& rules : {std::vector<std::string>{"--any"}, {}}) {
    std::vector<std::string> args{"words", "-n", "20", "-s", "3", "--seed", "2", "--allow-real-words",
                                  "--syllables-file", dir / "слоги.txt"};
    args.insert(args.end(), rules.begin(), rules.end());
    const Outcome o = Cli(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto words = Lines(o.out);
    ASSERT_EQ(words.size(), 20u);
    for (std::string w : words) {
      // The default rules mark stress with "+", which is dropped before counting letters.
      std::erase(w, '+');
      // Three two-letter syllables make 6 UTF-16 units; any leftover space would make more.
      EXPECT_EQ(text::Utf8ToUtf16(w).size(), 6u) << w;
      // 0xC2 and 0xE3 are the UTF-8 lead bytes of U+00A0 and U+3000. Russian letters lead with
      // 0xD0 or 0xD1, so any of these bytes means a space survived.
      EXPECT_EQ(w.find_first_of(" \t\xC2\xE3"), std::string::npos) << w;
    }
  }
}

TEST(Cli, SeededWordsAreTheStoredList) {
  const Outcome o = Cli({"words", "-n", "40", "-s", "3", "--seed", "7", "--allow-real-words", "--any"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The seed fixes the output byte for byte against a stored file, so any change in drawing shows
  // here.
  EXPECT_EQ(o.out, ReadFile(KELVORA_TEST_DATA "/words-n40-s3-seed7.txt"));
  const auto words = Lines(o.out);
  for (const auto& w : words) EXPECT_EQ(text::Utf8ToUtf16(w).size(), 6u) << w;
  const Outcome other = Cli({"words", "-n", "40", "-s", "3", "--seed", "8", "--allow-real-words", "--any"});
  // A different seed must give a different list.
  EXPECT_NE(other.out, o.out);
}

TEST(Cli, UniqueWordsNeverRepeatAndAnImpossibleCountIsRefused) {
  // One syllable gives 2 * 11 * 22 = 484 different words at most.
  const Outcome o = Cli({"words", "-n", "400", "-s", "1", "--seed", "1", "--unique", "--allow-real-words", "--any"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto words = Lines(o.out);
  EXPECT_EQ(words.size(), 400u);
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), 400u);
  const Outcome impossible = Cli({"words", "-n", "500", "-s", "1", "--unique", "--allow-real-words", "--any"});
  EXPECT_EQ(impossible.status, 2);
  // 500 cannot be met, and the message says 484 were made.
  EXPECT_NE(impossible.err.find("Нужно слов: 500, составлено: 484"), std::string::npos) << impossible.err;
}

TEST(Cli, RealWordsAreDroppedUnlessAllowed) {
  TempDir dir;
  // One syllable, so every two-syllable word is "мама".
  WriteFile(dir / "ma.txt", "ма\n");  // every word is мама
  const Outcome allowed =
      Cli({"words", "-n", "2", "-s", "2", "--syllables-file", dir / "ma.txt", "--allow-real-words", "--any"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(allowed.out, "мама\nмама\n");
  const Outcome checked = Cli({"words", "-n", "2", "-s", "2", "--syllables-file", dir / "ma.txt", "--any"});
  // Without --allow-real-words every draw is the real word мама, so the request fails with status
  // 2 and prints nothing.
  EXPECT_EQ(checked.status, 2) << checked.err;
  EXPECT_TRUE(checked.out.empty());
  // Against drawn pools every word printed is unknown to the dictionary.
  const lexicon::Lexicon lex({lexicon::kSystemDictionaries});
  EXPECT_TRUE(lex.IsWord("мама"));
  EXPECT_TRUE(lex.IsWord("дом"));
  EXPECT_FALSE(lex.IsWord("бавэгу"));
  // 3000 one-syllable draws with repeats allowed; none may be a dictionary word.
  const Outcome drawn = Cli({"words", "-n", "3000", "-s", "1", "--seed", "5", "--any"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const auto words = Lines(drawn.out);
  EXPECT_EQ(words.size(), 3000u);
  for (const auto& w : words) ASSERT_FALSE(lex.IsWord(w)) << w;
  const Outcome all = Cli({"words", "-n", "3000", "-s", "1", "--seed", "5", "--allow-real-words", "--any"});
  const auto allWords = Lines(all.out);
  // With real words allowed the same seed does produce one, so the previous run really dropped
  // something.
  EXPECT_TRUE(std::any_of(allWords.begin(), allWords.end(), [&](const std::string& w) { return lex.IsWord(w); }))
      << "the seed must make a real word for the check to drop";
}

// The default words: legal, stressed as asked, none a real word; their
// table lists exactly the words printed; a set that cannot be made says so.
TEST(Cli, WordsAreStressedAsAskedAndTheTableListsThem) {
  TempDir dir;
  const Outcome o = Cli({"words", "-n", "60", "-s", "3", "--seed", "11", "--stress", "balanced", "--unique", "--table",
                         dir / "t.tsv"});
  ASSERT_EQ(o.status, 0) << o.err;
  // --table must not change the printed words.
  EXPECT_EQ(Cli({"words", "-n", "60", "-s", "3", "--seed", "11", "--stress", "balanced", "--unique"}).out, o.out);
  const auto words = Lines(o.out);
  ASSERT_EQ(words.size(), 60u);
  const lexicon::Lexicon lex({lexicon::kSystemDictionaries});
  int atPosition[3] = {};
  for (const std::string& w : words) {
    const std::u16string u = text::Utf8ToUtf16(w);
    const auto mark = u.find(u'+');
    ASSERT_NE(mark, std::u16string::npos) << w;
    std::u16string plain = u;
    plain.erase(mark, 1);
    EXPECT_FALSE(lex.IsWord(text::Utf16ToUtf8(plain))) << w;
    int syllable = 0;
    // Vowels before the "+" count the syllables before the stressed one, so 0 means the first
    // syllable.
    for (std::size_t i = 0; i < mark; ++i) syllable += std::u16string_view(u"аеёиоуыэюяАЕЁИОУЫЭЮЯ").find(u[i]) != std::u16string::npos;
    ASSERT_LT(syllable, 3) << w;
    ++atPosition[syllable];
  }
  // "balanced" spreads 60 words evenly: 20 stressed on each of the three syllables.
  for (const int n : atPosition) EXPECT_EQ(n, 20);
  const auto rows = Lines(ReadFile(dir / "t.tsv"));
  // The header row plus one row per word, in the printed order.
  ASSERT_EQ(rows.size(), 61u);
  EXPECT_TRUE(rows[0].starts_with("word\tsyllables\t")) << rows[0];
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_TRUE(rows[i + 1].starts_with(words[i] + "\t")) << rows[i + 1];

  // One syllable cannot give 100000 unique words that pass the dictionary and stress rules.
  const Outcome tooMany = Cli({"words", "-n", "100000", "-s", "1", "--unique", "--seed", "1"});
  EXPECT_EQ(tooMany.status, 2) << tooMany.err;
  // The count in the message must equal the words printed before the failure.
  EXPECT_NE(tooMany.err.find("Нужно слов: 100000, составлено: " + std::to_string(Lines(tooMany.out).size())),
            std::string::npos)
      << tooMany.err;
  // The message also suggests raising -s.
  EXPECT_NE(tooMany.err.find("увеличьте -s"), std::string::npos) << tooMany.err;
}

TEST(Cli, MissingDictionarySaysHowToGetIt) {
  TempDir dir;
  const Outcome o = Cli({"words", "-n", "3", "--any"}, [&] {
    testsupport::RunOptions env;
    // DICPATH is where hunspell looks for dictionaries; an empty folder means none is found.
    env.env["DICPATH"] = dir.path();
    return env;
  }());
  EXPECT_EQ(o.status, 1);
  // The error names the package to install and the option that skips the check.
  EXPECT_NE(o.err.find("hunspell-ru"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("--allow-real-words"), std::string::npos) << o.err;
}

TEST(Cli, SayIsHeardOnTheDefaultOutput) {
  // The test is skipped with the reason given when no audio can be played here.
  if (const std::string why = testsupport::WhyNoAudio(); !why.empty()) GTEST_SKIP() << why;
  testsupport::PulseServer server;
  server.Start();
  // The default voice, and Festival's recorded one.
  for (const std::vector<std::string>& voice : {std::vector<std::string>{}, {"--voice", "festival/msu_ru_nsh_clunits"}}) {
    SCOPED_TRACE(voice.empty() ? "default" : voice[1]);
    testsupport::MonitorRecorder recorder;
    std::vector<std::string> args{"say", "--rate", "2"};
    args.insert(args.end(), voice.begin(), voice.end());
    args.insert(args.end(), {"раз", "два", "три"});
    const Outcome o = Cli(args);
    ASSERT_EQ(o.status, 0) << o.err;
    // Standard error must stay empty even for the Festival voice.
    EXPECT_EQ(o.err, "") << "nothing of the engine's own chatter";
    const auto heard = recorder.Stop();
    // The recording taken from the server must hold over 0.4 s of voicing and a non-trivial level.
    EXPECT_GT(testsupport::VoicedSeconds(heard, 22050), 0.4);
    EXPECT_GT(testsupport::Rms(heard), 0.005);
  }
}

// Waits for a started command for at most `seconds`; -1 if it is still running then.
int WaitAtMost(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    // A signal death is reported as 128 plus its number, as a shell does.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  testsupport::Wait(pid);
  return -1;
}

// A frozen audio server keeps its socket but answers nothing: commands that
// make no sound never ask it, and say gives up on it after its time limit.
TEST(Cli, AFrozenAudioServerStallsOnlySayAndThatNotForLong) {
  if (const std::string why = testsupport::WhyNoAudio(); !why.empty()) GTEST_SKIP() << why;
  testsupport::PulseServer server;
  server.Start();
  // Frozen, the server keeps its socket but answers nothing.
  server.Freeze();
  TempDir dir;
  WriteFile(dir / "list.txt", "раз\nдва\n");
  const std::vector<std::vector<std::string>> silent = {
      {"voices"}, {"render", "-o", dir / "r.wav", "да"}, {"batch", dir / "list.txt", "--jobs", "2"}};
  for (const auto& args : silent) {
    const pid_t pid = testsupport::Start(KELVORA_CLI, args, dir / "out", dir / "err");
    // voices, render and batch must finish in 20 s with nothing on standard error, showing they
    // never wait on the server.
    EXPECT_EQ(WaitAtMost(pid, 20), 0) << args[0] << ": " << ReadFile(dir / "err");
    EXPECT_EQ(ReadFile(dir / "err"), "") << args[0];
  }
  const pid_t say = testsupport::Start(KELVORA_CLI, {"say", "да"}, dir / "out", dir / "err");
  // say gives up within 20 s with status 1 and says the server is not answering.
  EXPECT_EQ(WaitAtMost(say, 20), 1) << ReadFile(dir / "err");
  EXPECT_NE(ReadFile(dir / "err").find("не отвечает"), std::string::npos) << ReadFile(dir / "err");
  // The server is thawed before it goes out of scope.
  server.Thaw();
}

TEST(Cli, SayWithoutAnAudioServerExitsOne) {
  testsupport::PulseServer server;  // pointed at, never started
  const Outcome o = Cli({"say", "раз"});
  // An absent server is an error, status 1, with a message.
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_FALSE(o.err.empty());
}

}  // namespace
