// Rendering into WAV files: formats, the shared core and batches.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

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

  TempDir root_;
  std::string work_ = root_ / "work";
  fs::path old_;
  TSpVoice voice_;
  TSpFileStream out_;
};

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

TEST_F(InWorkDir, BatchWritesOneFilePerLineNamedAfterIt) {
  render::RenderBatch({"привет", "мир, дружба, жвачка и всё такое", "", "a.wav", "~", "с пробелом"}, out_,
                      voice_);
  const auto hello = ReadWav("привет.wav");
  const auto longer = ReadWav("мир, дружба, жвачка и всё такое.wav");
  ASSERT_TRUE(hello.ok && longer.ok);
  EXPECT_GT(longer.Seconds(), 2 * hello.Seconds());
  const auto empty = ReadWav(".wav");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.samples.size(), 0u);
  EXPECT_TRUE(ReadWav("a.wav.wav").ok);
  EXPECT_TRUE(ReadWav("~.wav").ok);
  EXPECT_TRUE(ReadWav("с пробелом.wav").ok);
  EXPECT_TRUE(FilesOutsideWork().empty());
}

TEST_F(InWorkDir, ARepeatedLineLeavesItsLastRendering) {
  render::RenderBatch({"да", "да"}, out_, voice_, [&](std::size_t k, std::size_t n) {
    EXPECT_EQ(n, 2u);
    voice_.Volume(k == 1 ? 100 : 50);
  });
  voice_.Volume(100);
  render::RenderToFile(out_, voice_, "full.wav", [&] { speaking::SpeakText(voice_, "да"); });
  const double kept = testsupport::Rms(ReadWav("да.wav").samples);
  EXPECT_NEAR(kept / testsupport::Rms(ReadWav("full.wav").samples), 0.5, 0.03);
}

TEST_F(InWorkDir, ALineThatCouldLeaveTheFolderStopsTheBatchThere) {
  const std::string absolute = root_ / "абсолютный";
  for (const std::string& bad : {std::string("../вне"), std::string("a/b"), absolute, std::string("."),
                                std::string("..")}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(ThrowsErrorNaming([&] { render::RenderBatch({"первый", bad, "после"}, out_, voice_); },
                                  kelvora::Fault::Input, {"«" + bad + "»"}));
    EXPECT_TRUE(ReadWav("первый.wav").ok);
    EXPECT_FALSE(fs::exists("после.wav"));
    EXPECT_TRUE(FilesOutsideWork().empty());
  }
  EXPECT_FALSE(fs::exists(absolute + ".wav"));
}

TEST_F(InWorkDir, ANameTheFileSystemRefusesStopsTheBatchNamingIt) {
  fs::create_directory("занято.wav");
  EXPECT_TRUE(ThrowsErrorNaming([&] { render::RenderBatch({"до", "занято", "после"}, out_, voice_); },
                                kelvora::Fault::World, {"занято.wav"}));
  EXPECT_TRUE(ReadWav("до.wav").ok);
  EXPECT_FALSE(fs::exists("после.wav"));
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
    _exit(ThrowsErrorNaming([&] { render::RenderBatch({"нельзя"}, out_, voice_); }, kelvora::Fault::World,
                            {"нельзя.wav"})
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
  // A file-size limit stands in for a full disk: writes past it fail the same way.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 48 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string longText;
  for (int i = 0; i < 6; ++i) longText += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
  for (const char* name : {"full.wav", "новый.wav"})
    EXPECT_TRUE(ThrowsErrorNaming(
        [&] { render::RenderToFile(out_, voice_, name, [&] { speaking::SpeakText(voice_, longText); }); },
        kelvora::Fault::World, {name}));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(testsupport::ReadFile("full.wav"), earlier);
  EXPECT_FALSE(fs::exists("новый.wav"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "a temporary was left";
  render::RenderToFile(out_, voice_, "room.wav", [&] { speaking::SpeakText(voice_, longText); });
  EXPECT_GT(ReadWav("room.wav").Seconds(), 10.0);
}

TEST(BatchName, OnlyNamesInsideTheWorkingDirectory) {
  for (const char* ok : {"привет", "", "a.wav", "...", "~", "a b", "\t", ".hidden"})
    EXPECT_TRUE(render::IsSafeBatchName(ok)) << ok;
  for (const char* bad : {"/", "a/b", "../x", ".", ".."}) EXPECT_FALSE(render::IsSafeBatchName(bad)) << bad;
}

}  // namespace
