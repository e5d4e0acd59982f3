// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering into WAV files: formats, one text into one file, and the
// window's batch of lines.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "AudioFormats.h"
#include "Errors.h"
#include "FileSizeLimit.h"
#include "Files.h"
#include "Lines.h"
#include "Names.h"
#include "TempDir.h"
#include "Voices.h"
#include "Wav.h"

using testsupport::FileSizeLimit;
using testsupport::ReadWav;
using testsupport::TempDir;
using testsupport::ThrowsErrorNaming;
namespace fs = std::filesystem;

namespace {

// Runs each test inside a fresh working directory below a watched parent.
class InWorkDir : public ::testing::Test {
 protected:
  // SetUp saves the previous working directory before entering work_, so relative names such as
  // "x.wav" in each test resolve inside work_ and TearDown can go back.
  void SetUp() override {
    old_ = fs::current_path();
    fs::create_directory(work_);
    fs::current_path(work_);
  }
  // Returns to the directory saved in SetUp; without this, the next test would start inside a
  // folder that belongs to this test's root_.
  void TearDown() override { fs::current_path(old_); }
  // Lists, unsorted, every entry of root_ except work_. The tests expect it to be empty, which
  // shows that a render or batch created nothing beside its target folder.
  std::vector<std::string> FilesOutsideWork() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_.path()))
      if (e.path() != work_) out.push_back(e.path().filename());
    return out;
  }

  // A batch into the work folder, from a list there when `list` is given.
  batch::LinesOptions Into(const std::string& list = "") const {
    // outDir is always work_. A list name is joined onto work_, so Into("words.wav") gives
    // work_/words.wav whatever the current directory is.
    batch::LinesOptions options;
    options.outDir = work_;
    if (!list.empty()) options.listFile = fs::path(work_) / list;
    return options;
  }
  // Runs a batch that must fail and returns its error.
  kelvora::Error FailingBatch(const text::TStringList& lines, const batch::LinesOptions& options) {
    // Returns the caught Error by value. If the batch succeeds instead, it records a non-fatal
    // failure and returns a World error, so the caller's own checks still run and report what went
    // wrong.
    try {
      Batch(lines, options);
    } catch (const kelvora::Error& e) {
      return e;
    }
    ADD_FAILURE() << "the batch was accepted";
    return kelvora::WorldError("");
  }
  std::vector<std::string> FilesInWork() const {
    // The names are sorted by their UTF-8 bytes. That is why "a.wav.wav" and "~.wav" (0x7E) come
    // before the Cyrillic names, and "второй" (D0 B2) comes before "первый" (D0 BF).
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Batch and Render use the fixture's shared speech_, settings_ and goOn_, so a test changes
  // settings_.format or settings_.channels before the call it wants to affect.
  void Batch(const text::TStringList& lines, const batch::LinesOptions& options) {
    batch::RenderLines(lines, speech_, settings_, options, goOn_);
  }
  void Render(const std::string& text, const std::string& path) {
    render::RenderFile(text, path, speech_, settings_, goOn_);
  }

  // Declaration order matters: work_ is initialised from root_, so root_ must be declared first.
  // old_ stays empty until SetUp fills it.
  TempDir root_;
  std::string work_ = root_ / "work";
  fs::path old_;
  render::Speech speech_ = testsupport::StartupSpeech();
  render::FileSettings settings_;
  const std::atomic<bool> goOn_{false};
};

// Six copies of one sentence. The tests below expect this to give more than ten seconds of speech,
// and it is the long writer in the two-process test.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 6; ++i) text += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
  return text;
}

// rfind with position 0 can only match at index 0, so it returns 0 exactly when s begins with
// prefix.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(InWorkDir, EachFormatEntryWritesItsRateAndDepthAndOnlyLaterFilesChange) {
  // Entries come in pairs, one pair per rate. Even indices are 16-bit PCM and odd ones are
  // unsigned 8-bit, as the i % 2 check shows. For example, index 5 is 11025 Hz, PCM_U8.
  const int rates[] = {16000, 16000, 12000, 12000, 11025, 11025, 8000, 8000};
  for (int i = 0; i < 8; ++i) {
    settings_.format = speech::FormatAt(i);
    const std::string name = std::to_string(i) + ".wav";
    Render("да", name);
    const auto w = ReadWav(name);
    EXPECT_EQ(w.rate, rates[i]) << i;
    EXPECT_EQ(w.subtype, i % 2 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16) << i;
  }
  // Reading 0.wav again after all eight renders shows that later format changes did not rewrite a
  // file that was already written.
  EXPECT_EQ(ReadWav("0.wav").rate, 16000);
  for (const int bad : {-1, 8})
    EXPECT_TRUE(ThrowsErrorNaming([&] { speech::FormatAt(bad); }, kelvora::Fault::Input, {"(" + std::to_string(bad) + ")"}));
}

TEST_F(InWorkDir, AFailedSpeakLeavesTheEarlierFileAndTheNextRenderWorks) {
  Render("да", "x.wav");
  const std::string earlier = testsupport::ReadFile("x.wav");
  {
    // The writer is destroyed right after Speak, with no Close, and x.wav must then be unchanged
    // byte for byte.
    render::FileWriter file("x.wav", settings_);
    file.Speak("привет, как дела", speech_, goOn_);
  }  // dropped before Close, as when a render fails half-way
  EXPECT_EQ(testsupport::ReadFile("x.wav"), earlier);
  Render("мир", "y.wav");
  EXPECT_TRUE(ReadWav("y.wav").ok);
  // Only x.wav and y.wav may remain. Any third entry is a leftover from the abandoned writer.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2) << "a temporary was left";
}

TEST_F(InWorkDir, BatchWritesOneFilePerLineIntoItsFolderAndSkipsBlankLines) {
  // Not the working directory: the batch writes where it is told.
  fs::current_path(root_.path());
  // Eight lines give five files. The empty line, the spaces-only line and the line of tab,
  // no-break and ideographic spaces give no file. "a.wav" still gets ".wav" appended, and "~" is
  // used literally.
  Batch({"привет", "мир, дружба, жвачка и всё такое", "", "a.wav", "   ", "~", "\t \u00A0\u3000",
                       "с пробелом"}, Into());
  const auto hello = ReadWav(work_ + "/привет.wav");
  const auto longer = ReadWav(work_ + "/мир, дружба, жвачка и всё такое.wav");
  ASSERT_TRUE(hello.ok && longer.ok);
  // More than twice the length of one word shows that each file holds its own line's speech.
  EXPECT_GT(longer.Seconds(), 2 * hello.Seconds());
  EXPECT_TRUE(ReadWav(work_ + "/a.wav.wav").ok);
  EXPECT_TRUE(ReadWav(work_ + "/~.wav").ok);
  EXPECT_TRUE(ReadWav(work_ + "/с пробелом.wav").ok);
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"a.wav.wav", "~.wav", "мир, дружба, жвачка и всё такое.wav",
                                                     "привет.wav", "с пробелом.wav"}));
  // The working directory here is root_, so this also shows that nothing landed in the current
  // directory.
  EXPECT_TRUE(FilesOutsideWork().empty());
}

TEST_F(InWorkDir, ARepeatedLineLeavesItsLastRendering) {
  auto options = Into();
  ino_t first = 0;
  // progress receives (k, n), where n is the number of lines. When k is 2, the callback polls
  // every millisecond until да.wav exists and records its inode.
  options.progress = [&](std::size_t k, std::size_t n) {
    EXPECT_EQ(n, 2u);
    if (k != 2) return;
    // The first line's file is written while the second is spoken.
    struct stat st {};
    while (::stat("да.wav", &st) != 0) usleep(1000);
    first = st.st_ino;
  };
  Batch({"да", "да"}, options);
  struct stat st {};
  ASSERT_EQ(::stat("да.wav", &st), 0);
  // A different inode means the second line's file replaced the first under the name, rather than
  // overwriting it in place.
  EXPECT_NE(st.st_ino, first) << "the second line's file did not replace the first";
  EXPECT_TRUE(ReadWav("да.wav").ok);
}

TEST_F(InWorkDir, StressVariantsOfOneWordStopTheBatchAtTheSecond) {
  // The same line twice is the same file twice; a different stress is a different stimulus.
  const kelvora::Error e = FailingBatch({"пакута", "п+акута", "пакута", "пак+ута", "после"}, Into());
  EXPECT_EQ(e.fault(), kelvora::Fault::Input);
  EXPECT_TRUE(StartsWith(e.what(), "Строка 1 «пакута» и Строка 2 «п+акута» различаются только знаками ударения"))
      << e.what();
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"пакута.wav"});
}

TEST_F(InWorkDir, ARefusedLineStopsTheBatchThereNamingIt) {
  // words.wav is the list passed through Into and holds plain text. The "words" case must be
  // refused because its output file would be the list itself.
  testsupport::WriteFile(work_ + "/words.wav", "до\nwords\n");
  const std::string absolute = root_ / "абсолютный";
  struct Case {
    std::string line;
    std::string shown;  // as the message quotes it
  };
  // Expected quotes replace C0 controls and DEL with Unicode control pictures: 0x01 becomes
  // U+2401, tab becomes U+2409, DEL becomes U+2421. For the absolute path and the megabyte line,
  // the expected quote comes from kelvora::Quote.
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
  // The absolute line's target lies in root_, outside work_, and must not have been created.
  EXPECT_FALSE(fs::exists(absolute + ".wav"));
  EXPECT_EQ(testsupport::ReadFile("words.wav"), "до\nwords\n");
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"words.wav", "первый.wav"}));
}

TEST_F(InWorkDir, TheListIsRecognisedHoweverItsPathIsSpelt) {
  testsupport::WriteFile("words.wav", "words\n");
  fs::create_symlink("words.wav", "link.wav");
  // A link under the line's name is replaced by the render, so the list stays whole.
  Batch({"link"}, Into("words.wav"));
  EXPECT_TRUE(ReadWav("link.wav").ok);
  EXPECT_FALSE(fs::is_symlink("link.wav"));
  // An absolute spelling with "..", ".", and a relative one must both be recognised as the list,
  // so the line "words" is refused each time.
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
  EXPECT_TRUE(ThrowsErrorNaming([&] { Batch({"до", "", "занято", "после"}, Into()); },
                                kelvora::Fault::World, {"Строка 3 «занято»: ", "занято.wav"}));
  EXPECT_TRUE(ReadWav("до.wav").ok);
  EXPECT_TRUE(fs::is_directory("занято.wav"));
  EXPECT_FALSE(fs::exists("после.wav"));
}

TEST_F(InWorkDir, ASymbolicLinkUnderTheNameIsReplacedAndWhatItPointsToIsLeftAlone) {
  // The link's target lies outside work_. Afterwards the name is a regular file, and the target
  // keeps its text.
  const std::string elsewhere = root_ / "чужой.wav";
  testsupport::WriteFile(elsewhere, "не трогать");
  fs::create_symlink(elsewhere, "ссылка.wav");
  Batch({"ссылка"}, Into());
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
  // Format 0 (16 kHz, PCM_16) with long text against format 7 (8 kHz, PCM_U8) with one word, so a
  // file mixing the two shows a wrong header or a wrong length.
  Writer writers[] = {{0, 16000, SF_FORMAT_PCM_16, LongText()}, {7, 8000, SF_FORMAT_PCM_U8, "да"}};
  for (Writer& w : writers) {
    settings_.format = speech::FormatAt(w.format);
    Render(w.text, "ref.wav");
    w.seconds = ReadWav("ref.wav").Seconds();
  }
  fs::remove("ref.wav");
  // Accepts a file only if its rate and subtype match one writer and its length is within
  // kEngineJitterSeconds of that writer's reference render.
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
    // Each child renders eight times into the same name. It exits with 0, or 1 on any exception.
    // _exit skips gtest's and atexit's handlers in the child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        settings_.format = speech::FormatAt(w.format);
        for (int round = 0; round < kRounds; ++round)
          Render(w.text, "общий.wav");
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
  // Polls every 5 ms, reads any file found, and reaps children with WNOHANG. A reaped child's pid
  // is set to 0 so it is not waited on again.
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
  // Besides the shared name, nothing may remain. An extra entry would be a temporary that one
  // writer did not rename or remove.
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"общий.wav"}) << "a temporary was left";
}

TEST_F(InWorkDir, AFolderWithoutWriteAccessStopsTheBatch) {
  // Root may write anywhere; the batch runs as an ordinary user in a child.
  fs::permissions(work_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // others_exec on root_ lets the child, under ids 65534, reach work_. work_ itself is read and
  // traverse only.
  fs::permissions(root_.path(), fs::perms::others_exec, fs::perm_options::add);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 3 means the child could not drop to 65534. Exit code 2 means the batch did not
    // throw a World fault naming нельзя.wav.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(ThrowsErrorNaming([&] { Batch({"нельзя"}, Into()); },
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

// A file goes to disk in large writes once it outgrows what is held, and
// its header, rewritten at the end, still tells the whole length.
TEST_F(InWorkDir, AFileOfManyMegabytesIsWholeAndItsHeaderTellsItsLength) {
  // 48k24 stereo is 3 bytes per sample. Ten seconds is 960000 values, or 2880000 bytes, so the
  // file passes the 4 MiB check below.
  settings_.format = speech::FormatNamed("48k24");
  settings_.channels = 2;
  Render(LongText(), "big.wav");
  const auto wav = ReadWav("big.wav");
  ASSERT_TRUE(wav.ok);
  EXPECT_GT(wav.Seconds(), 10.0);
  const std::string bytes = testsupport::ReadFile("big.wav");
  ASSERT_GT(bytes.size(), std::size_t{4} << 20);
  const std::size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  std::uint32_t size = 0;
  // Assembles the little-endian 32-bit size stored right after the "data" tag, starting from its
  // highest byte.
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[data + 4 + static_cast<std::size_t>(i)]);
  // The data chunk must end exactly at the end of the file: the tag's offset, plus 8 bytes of tag
  // and size, plus size.
  EXPECT_EQ(data + 8 + size, bytes.size());
  EXPECT_EQ(size, wav.samples.size() * 3);
}

TEST_F(InWorkDir, AFullDiskLeavesNoPartialFileAndTheEarlierOneIntact) {
  Render("до", "full.wav");
  const std::string earlier = testsupport::ReadFile("full.wav");
  const std::string longText = LongText();
  {
    // The file-size limit is 48 KiB. Rendering the long text must fail both when replacing
    // full.wav and when writing a new name.
    const FileSizeLimit limit(48 * 1024);
    ASSERT_TRUE(limit.ok());
    for (const char* name : {"full.wav", "новый.wav"})
      EXPECT_TRUE(ThrowsErrorNaming(
          [&] { Render(longText, name); },
          kelvora::Fault::World, {name}));
  }
  EXPECT_EQ(testsupport::ReadFile("full.wav"), earlier);
  EXPECT_FALSE(fs::exists("новый.wav"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "a temporary was left";
  // The limit has gone out of scope here, so the same text now renders in full. The failure left
  // nothing that blocks a later render.
  Render(longText, "room.wav");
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
  // The third line leaves no partial file, and the fourth is never rendered.
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"второй.wav", "первый.wav"}));
}

TEST(BatchName, BlankLinesAndRefusedNames) {
  // Blank means whitespace only: no-break, em and ideographic spaces, vertical tab and form feed
  // count as whitespace. A zero-width space, a lone "." or a control character does not make a
  // line blank.
  for (const char* blank : {"", " ", "\t\t", " \u00A0\u2003\u3000 ", "\v\f"})
    EXPECT_TRUE(batch::IsBlankBatchLine(blank)) << blank;
  for (const char* text : {"a", " a ", "\u200B", ".", "\t\x01"}) EXPECT_FALSE(batch::IsBlankBatchLine(text)) << text;

  // A lone no-break space is a valid name here even though it is a blank line, and U+200F, U+2029
  // and U+206A are not refused.
  for (const char* ok : {"привет", "a.wav", "...", "~", "a b", ".hidden", "\u00A0x", "\u00A0", "\u200F", "\u2029",
                         "\u206A"})
    EXPECT_EQ(batch::BatchNameProblem(ok, {}, "/nowhere"), std::nullopt) << ok;
  using namespace std::string_literals;
  // C0 and C1 controls, and what reorders the text around it: overrides and isolates.
  for (const std::string& bad : {"/"s, "a/b"s, "../x"s, "."s, ".."s, "a\tb"s, "a\0b"s, "\x1F"s, "\x7F"s, "\u0080"s,
                                 "\u0085"s, "a\u009Bb"s, "\u009F"s, "\u202A"s, "\u202B"s, "\u202C"s, "\u202D"s,
                                 "a\u202Eb"s, "\u2066"s, "\u2067"s, "\u2068"s, "\u2069"s})
    EXPECT_NE(batch::BatchNameProblem(bad, {}, "/nowhere"), std::nullopt) << bad;
  // line + ".wav" within the 255 bytes a file name may have.
  EXPECT_EQ(batch::BatchNameProblem(std::string(251, 'b'), {}, "/nowhere"), std::nullopt);
  // 252 bytes plus ".wav" is 256, one more than a file name may have.
  EXPECT_NE(batch::BatchNameProblem(std::string(252, 'b'), {}, "/nowhere"), std::nullopt);
}

TEST(BatchName, AMessageShowsControlCharactersAndCutsLongLines) {
  EXPECT_EQ(batch::QuoteBatchLine(std::string("a\0\x1B\x7F", 4)), "«a\u2400\u241B\u2421»");
  // C1 controls and bidirectional overrides and isolates are shown as their code points, so the
  // quote cannot reorder the message around it.
  EXPECT_EQ(batch::QuoteBatchLine("x\u009By\u202Etxt.exe\u2069ё"), "«x⟨U+009B⟩y⟨U+202E⟩txt.exe⟨U+2069⟩ё»");
  // Bytes that are not valid UTF-8 are shown as their hex values.
  EXPECT_EQ(batch::QuoteBatchLine("a\x9B\xFF"), "«a⟨0x9B⟩⟨0xFF⟩»");
  std::string cut = "«";
  for (int i = 0; i < 80; ++i) cut += "\u2401";
  // A 200-character line is cut to 80 control pictures followed by an ellipsis.
  EXPECT_EQ(batch::QuoteBatchLine(std::string(200, '\x01')), cut + "…»");
}

}  // namespace
