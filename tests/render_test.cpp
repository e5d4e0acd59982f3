// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering into WAV files: formats, the shared core and batches.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Formats.h"
#include "Render.h"
#include "Errors.h"
#include "Speaking.h"
#include "TempDir.h"
#include "Wav.h"

using namespace SpeechLib;
using testsupport::ReadWav;
using testsupport::TempDir;
using testsupport::ThrowsErrorNaming;
namespace fs = std::filesystem;

namespace {

// Runs each test inside a fresh working directory below a watched parent.
class InWorkDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::create_directory(work_);
    fs::current_path(work_);
  }
  void TearDown() override { fs::current_path(old_); }
  std::vector<std::string> FilesOutsideWork() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_.path()))
      if (e.path() != work_) out.push_back(e.path().filename());
    return out;
  }

  // A batch into the work folder, from a list there when `list` is given.
  render::BatchOptions Into(const std::string& list = "") const {
    render::BatchOptions options;
    options.outDir = work_;
    if (!list.empty()) options.listFile = fs::path(work_) / list;
    return options;
  }
  // Runs a batch that must fail and returns its error.
  kelvora::Error FailingBatch(const text::TStringList& lines, const render::BatchOptions& options) {
    try {
      render::RenderBatch(lines, out_, voice_, options);
    } catch (const kelvora::Error& e) {
      return e;
    }
    ADD_FAILURE() << "the batch was accepted";
    return kelvora::WorldError("");
  }
  std::vector<std::string> FilesInWork() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir root_;
  std::string work_ = root_ / "work";
  fs::path old_;
  TSpVoice voice_;
  TSpFileStream out_;
};

// A file-size limit stands in for a full disk: writes past it fail the same way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t oldSignal_{};
  bool ok_ = false;
};

std::string LongText() {
  std::string text;
  for (int i = 0; i < 6; ++i) text += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
  return text;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(InWorkDir, EachFormatEntryWritesItsRateAndDepthAndOnlyLaterFilesChange) {
  const int rates[] = {16000, 16000, 12000, 12000, 11025, 11025, 8000, 8000};
  for (int i = 0; i < 8; ++i) {
    render::ApplyFormat(out_, i);
    const std::string name = std::to_string(i) + ".wav";
    render::RenderToFile(out_, voice_, name, [&] { speaking::SpeakText(voice_, "да"); });
    const auto w = ReadWav(name);
    EXPECT_EQ(w.rate, rates[i]) << i;
    EXPECT_EQ(w.subtype, i % 2 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16) << i;
  }
  EXPECT_EQ(ReadWav("0.wav").rate, 16000);
  for (const int bad : {-1, 8}) {
    EXPECT_THROW(render::ApplyFormat(out_, bad), kelvora::Error);
    EXPECT_EQ(out_.Format().Type(), SAFT8kHz8BitMono);
  }
}

TEST_F(InWorkDir, AFailedSpeakLeavesTheEarlierFileAndTheNextRenderWorks) {
  render::RenderToFile(out_, voice_, "x.wav", [&] { speaking::SpeakText(voice_, "да"); });
  const std::string earlier = testsupport::ReadFile("x.wav");
  EXPECT_THROW(render::RenderToFile(out_, voice_, "x.wav",
                                    [&] {
                                      speaking::SpeakText(voice_, "привет, как дела");
                                      throw std::runtime_error("сбой");
                                    }),
               std::runtime_error);
  EXPECT_EQ(testsupport::ReadFile("x.wav"), earlier);
  render::RenderToFile(out_, voice_, "y.wav", [&] { speaking::SpeakText(voice_, "мир"); });
  EXPECT_TRUE(ReadWav("y.wav").ok);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2) << "a temporary was left";
}

TEST_F(InWorkDir, BatchWritesOneFilePerLineIntoItsFolderAndSkipsBlankLines) {
  // Not the working directory: the batch writes where it is told.
  fs::current_path(root_.path());
  render::RenderBatch({"привет", "мир, дружба, жвачка и всё такое", "", "a.wav", "   ", "~", "\t \u00A0\u3000",
                       "с пробелом"},
                      out_, voice_, Into());
  const auto hello = ReadWav(work_ + "/привет.wav");
  const auto longer = ReadWav(work_ + "/мир, дружба, жвачка и всё такое.wav");
  ASSERT_TRUE(hello.ok && longer.ok);
  EXPECT_GT(longer.Seconds(), 2 * hello.Seconds());
  EXPECT_TRUE(ReadWav(work_ + "/a.wav.wav").ok);
  EXPECT_TRUE(ReadWav(work_ + "/~.wav").ok);
  EXPECT_TRUE(ReadWav(work_ + "/с пробелом.wav").ok);
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"a.wav.wav", "~.wav", "мир, дружба, жвачка и всё такое.wav",
                                                     "привет.wav", "с пробелом.wav"}));
  EXPECT_TRUE(FilesOutsideWork().empty());
}

TEST_F(InWorkDir, ARepeatedLineLeavesItsLastRendering) {
  auto options = Into();
  options.progress = [&](std::size_t k, std::size_t n) {
    EXPECT_EQ(n, 2u);
    voice_.Volume(k == 1 ? 100 : 50);
  };
  render::RenderBatch({"да", "да"}, out_, voice_, options);
  voice_.Volume(100);
  render::RenderToFile(out_, voice_, "full.wav", [&] { speaking::SpeakText(voice_, "да"); });
  const double kept = testsupport::Rms(ReadWav("да.wav").samples);
  EXPECT_NEAR(kept / testsupport::Rms(ReadWav("full.wav").samples), 0.5, 0.03);
}

TEST_F(InWorkDir, ARefusedLineStopsTheBatchThereNamingIt) {
  testsupport::WriteFile(work_ + "/words.wav", "до\nwords\n");
  const std::string absolute = root_ / "абсолютный";
  struct Case {
    std::string line;
    std::string shown;  // as the message quotes it
  };
  const Case cases[] = {
      {"../вне", "«../вне»"},
      {"a/b", "«a/b»"},
      {absolute, kelvora::Quote(absolute)},
      {".", "«.»"},
      {"..", "«..»"},
      {"a\x01" "b", "«a\u2401b»"},
      {"\x1B[31m", "«\u241B[31m»"},
      {"tab\tinside", "«tab\u2409inside»"},
      {"del\x7F", "«del\u2421»"},
      {std::string(1 << 20, 'b'), kelvora::Quote(std::string(1 << 20, 'b'))},
      {"words", "«words»"},  // its file would be the list itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const kelvora::Error e = FailingBatch({"первый", "", c.line, "после"}, Into("words.wav"));
    EXPECT_EQ(e.fault(), kelvora::Fault::Input);
    EXPECT_TRUE(StartsWith(e.what(), "Строка 3 " + c.shown + " не может быть именем файла")) << e.what();
    EXPECT_TRUE(ReadWav("первый.wav").ok);
    EXPECT_FALSE(fs::exists("после.wav"));
    EXPECT_TRUE(FilesOutsideWork().empty());
  }
  EXPECT_FALSE(fs::exists(absolute + ".wav"));
  EXPECT_EQ(testsupport::ReadFile("words.wav"), "до\nwords\n");
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"words.wav", "первый.wav"}));
}

TEST_F(InWorkDir, TheListIsRecognisedHoweverItsPathIsSpelt) {
  testsupport::WriteFile("words.wav", "words\n");
  fs::create_symlink("words.wav", "link.wav");
  // A link under the line's name is replaced by the render, so the list stays whole.
  render::RenderBatch({"link"}, out_, voice_, Into("words.wav"));
  EXPECT_TRUE(ReadWav("link.wav").ok);
  EXPECT_FALSE(fs::is_symlink("link.wav"));
  for (const fs::path& list : {fs::path(root_ / "work/../work/./words.wav"), fs::path("words.wav")}) {
    SCOPED_TRACE(list);
    auto options = Into();
    options.listFile = list;
    EXPECT_EQ(FailingBatch({"words"}, options).fault(), kelvora::Fault::Input);
  }
  EXPECT_EQ(testsupport::ReadFile("words.wav"), "words\n");
}

TEST_F(InWorkDir, AFailingRenderStopsTheBatchNamingItsLineAndKeepingItsKind) {
  fs::create_directory("занято.wav");
  EXPECT_TRUE(ThrowsErrorNaming([&] { render::RenderBatch({"до", "", "занято", "после"}, out_, voice_, Into()); },
                                kelvora::Fault::World, {"Строка 3 «занято»: ", "занято.wav"}));
  EXPECT_TRUE(ReadWav("до.wav").ok);
  EXPECT_TRUE(fs::is_directory("занято.wav"));
  EXPECT_FALSE(fs::exists("после.wav"));
}

TEST_F(InWorkDir, ASymbolicLinkUnderTheNameIsReplacedAndWhatItPointsToIsLeftAlone) {
  const std::string elsewhere = root_ / "чужой.wav";
  testsupport::WriteFile(elsewhere, "не трогать");
  fs::create_symlink(elsewhere, "ссылка.wav");
  render::RenderBatch({"ссылка"}, out_, voice_, Into());
  EXPECT_FALSE(fs::is_symlink("ссылка.wav"));
  EXPECT_TRUE(ReadWav("ссылка.wav").ok);
  EXPECT_EQ(testsupport::ReadFile(elsewhere), "не трогать");
}

TEST_F(InWorkDir, TwoProcessesRenderingOneNameEachLeaveOnlyWholeFiles) {
  // Different formats and lengths: any mix of the two shows in the header or the length.
  struct Writer {
    int format;
    int rate;
    int subtype;
    std::string text;
    double seconds = 0;
  };
  Writer writers[] = {{0, 16000, SF_FORMAT_PCM_16, LongText()}, {7, 8000, SF_FORMAT_PCM_U8, "да"}};
  for (Writer& w : writers) {
    render::ApplyFormat(out_, w.format);
    render::RenderToFile(out_, voice_, "ref.wav", [&] { speaking::SpeakText(voice_, w.text); });
    w.seconds = ReadWav("ref.wav").Seconds();
  }
  fs::remove("ref.wav");
  const auto whole = [&](const testsupport::Wav& wav) {
    for (const Writer& w : writers)
      if (wav.ok && wav.rate == w.rate && wav.subtype == w.subtype &&
          std::abs(wav.Seconds() - w.seconds) <= testsupport::kEngineJitterSeconds)
        return true;
    return false;
  };
  constexpr int kRounds = 8;
  std::vector<pid_t> children;
  for (const Writer& w : writers) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        render::ApplyFormat(out_, w.format);
        for (int round = 0; round < kRounds; ++round)
          render::RenderToFile(out_, voice_, "общий.wav", [&] { speaking::SpeakText(voice_, w.text); });
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  // Whatever a reader finds under the name while both write is one writer's whole file.
  int seen = 0;
  std::size_t running = children.size();
  while (running > 0) {
    if (fs::exists("общий.wav")) {
      EXPECT_TRUE(whole(ReadWav("общий.wav"))) << "read " << seen;
      ++seen;
    }
    usleep(5000);
    for (pid_t& child : children) {
      int status = 0;
      if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        child = 0;
        --running;
      }
    }
  }
  EXPECT_TRUE(whole(ReadWav("общий.wav")));
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"общий.wav"}) << "a temporary was left";
}

TEST_F(InWorkDir, AFolderWithoutWriteAccessStopsTheBatch) {
  // Root may write anywhere; the batch runs as an ordinary user in a child.
  fs::permissions(work_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root_.path(), fs::perms::others_exec, fs::perm_options::add);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(ThrowsErrorNaming([&] { render::RenderBatch({"нельзя"}, out_, voice_, Into()); },
                            kelvora::Fault::World, {"нельзя.wav"})
              ? 0
              : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists("нельзя.wav"));
}

TEST_F(InWorkDir, AFullDiskLeavesNoPartialFileAndTheEarlierOneIntact) {
  render::RenderToFile(out_, voice_, "full.wav", [&] { speaking::SpeakText(voice_, "до"); });
  const std::string earlier = testsupport::ReadFile("full.wav");
  const std::string longText = LongText();
  {
    const FileSizeLimit limit(48 * 1024);
    ASSERT_TRUE(limit.ok());
    for (const char* name : {"full.wav", "новый.wav"})
      EXPECT_TRUE(ThrowsErrorNaming(
          [&] { render::RenderToFile(out_, voice_, name, [&] { speaking::SpeakText(voice_, longText); }); },
          kelvora::Fault::World, {name}));
  }
  EXPECT_EQ(testsupport::ReadFile("full.wav"), earlier);
  EXPECT_FALSE(fs::exists("новый.wav"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "a temporary was left";
  render::RenderToFile(out_, voice_, "room.wav", [&] { speaking::SpeakText(voice_, longText); });
  EXPECT_GT(ReadWav("room.wav").Seconds(), 10.0);
}

TEST_F(InWorkDir, ABatchThatRunsOutOfRoomKeepsTheFilesWrittenAndNamesTheLine) {
  const FileSizeLimit limit(48 * 1024);
  ASSERT_TRUE(limit.ok());
  // About three seconds of speech: past the limit, yet a name short enough for a file.
  const kelvora::Error e =
      FailingBatch({"первый", "второй", "Съешь же ещё этих мягких французских булок, да выпей чаю", "после"}, Into());
  EXPECT_EQ(e.fault(), kelvora::Fault::World);
  EXPECT_TRUE(StartsWith(e.what(), "Строка 3 «Съешь же")) << e.what();
  EXPECT_TRUE(ReadWav("первый.wav").ok);
  EXPECT_TRUE(ReadWav("второй.wav").ok);
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"второй.wav", "первый.wav"}));
}

TEST(BatchName, BlankLinesAndRefusedNames) {
  for (const char* blank : {"", " ", "\t\t", " \u00A0\u2003\u3000 ", "\v\f"})
    EXPECT_TRUE(render::IsBlankBatchLine(blank)) << blank;
  for (const char* text : {"a", " a ", "\u200B", ".", "\t\x01"}) EXPECT_FALSE(render::IsBlankBatchLine(text)) << text;

  for (const char* ok : {"привет", "a.wav", "...", "~", "a b", ".hidden", "\u00A0x", "\xC2\x85"})
    EXPECT_EQ(render::BatchNameProblem(ok, {}, "/nowhere"), std::nullopt) << ok;
  using namespace std::string_literals;
  for (const std::string& bad : {"/"s, "a/b"s, "../x"s, "."s, ".."s, "a\tb"s, "a\0b"s, "\x1F"s, "\x7F"s})
    EXPECT_NE(render::BatchNameProblem(bad, {}, "/nowhere"), std::nullopt) << bad;
  // line + ".wav" within the 255 bytes a file name may have.
  EXPECT_EQ(render::BatchNameProblem(std::string(251, 'b'), {}, "/nowhere"), std::nullopt);
  EXPECT_NE(render::BatchNameProblem(std::string(252, 'b'), {}, "/nowhere"), std::nullopt);
}

TEST(BatchName, AMessageShowsControlCharactersAndCutsLongLines) {
  EXPECT_EQ(render::QuoteBatchLine(std::string("a\0\x1B\x7F", 4)), "«a\u2400\u241B\u2421»");
  std::string cut = "«";
  for (int i = 0; i < 80; ++i) cut += "\u2401";
  EXPECT_EQ(render::QuoteBatchLine(std::string(200, '\x01')), cut + "…»");
}

}  // namespace
