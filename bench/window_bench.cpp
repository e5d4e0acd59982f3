// SPDX-License-Identifier: GPL-3.0-or-later
// A batch of 1,000 words through the window, from the key press on the batch
// button (its file dialog answered at once) to the last file written,
// against eSpeak NG's raw synthesis of the same words, then against the
// batch core alone; pairs alternated.
// The window writes its files in a fresh process forked for each batch, and
// a virtual machine's cores may differ in speed (here one ran a quarter
// slower than the other for minutes on end), so the raw synthesis it is held
// against runs the same way: eSpeak NG as installed (espeak_raw, which links
// nothing of Kelvora's), in a fresh process forked on request, timed inside
// around the synthesis alone, on the core the window's writing process ran
// on most. Beside it: eSpeak NG as Kelvora calls it (espeak_raw_own_rand,
// with the program's own rand(), which spares it glibc's lock) the same way,
// which leaves the window's own share; the installed engine unpinned; and
// eSpeak NG as Kelvora calls it on the benchmark's own thread.
// Rate 0 and 16 kHz 16-bit, as the batch core's own benchmark. Drawn
// offscreen unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run).
// Usage: window_bench [PAIRS]

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QtTest>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Driving.h"
#include "Forms.h"
#include "Lines.h"
#include "Registry.h"
#include "Subprocess.h"
#include "Unit1.h"

namespace fs = std::filesystem;

namespace {

// eSpeak NG, each pass in a process of its own: `program` is espeak_raw or
// espeak_raw_own_rand.
class RawApart {
 public:
  RawApart(const char* program, const fs::path& wordsFile, const std::string& voice)
      : helper_({program, wordsFile.string(), voice}) {}

  pid_t Pid() const { return helper_.Pid(); }

  // One pass; on core `cpu` alone unless it is negative.
  double Seconds(int cpu = -1) {
    double s = -1;
    if (!helper_.Ask(std::to_string(cpu)) || !helper_.Read("%lf", &s) || s < 0) {
      std::fprintf(stderr, "the raw synthesis process failed\n");
      std::exit(1);
    }
    return s;
  }

 private:
  bench::Baseline helper_;
};

// The core a process's main thread runs on most, looked up every few
// milliseconds: here, the writing process the window's forker starts.
class CoreWatch {
 public:
  explicit CoreWatch(pid_t forker) : forker_(forker) {}
  void Start() {
    counts_.assign(static_cast<std::size_t>(CPU_SETSIZE), 0);
    thread_ = std::jthread([this](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        if (const int cpu = CoreOfChild(); cpu >= 0 && cpu < CPU_SETSIZE) ++counts_[static_cast<std::size_t>(cpu)];
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // The most seen, or -1.
  int Stop() {
    thread_ = {};
    const auto most = std::max_element(counts_.begin(), counts_.end());
    return *most > 0 ? static_cast<int>(most - counts_.begin()) : -1;
  }

 private:
  int CoreOfChild() const {
    const std::set<pid_t> children = testsupport::ChildrenOf(forker_);
    if (children.empty()) return -1;
    std::ifstream stat("/proc/" + std::to_string(*children.begin()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the name, which ends at the last ')': the processor is the 39th field.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 39 && rest >> field; ++i)
      if (i == 39) return std::atoi(field.c_str());
    return -1;
  }
  pid_t forker_;
  std::vector<int> counts_;
  std::jthread thread_;
};

// The window's forker: the child of this process's main thread that is none of `others`.
pid_t ForkerOtherThan(const std::set<pid_t>& others) {
  for (const pid_t pid : testsupport::ChildrenOf(getpid()))
    if (!others.contains(pid)) return pid;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 9;
  const auto words = bench::Words(1000);
  const fs::path root = fs::temp_directory_path() / "kelvora-window-bench";
  fs::remove_all(root);
  fs::create_directories(root);
  bench::WriteLines(root / "words.txt", words);
  // A helper that ended early fails the pass with a message, not the benchmark with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  const std::string voice = engines::Registry::Get().StartupVoice().id;
  RawApart rawApart(KELVORA_ESPEAK_RAW, root / "words.txt", voice);
  RawApart ownRand(KELVORA_ESPEAK_RAW_OWN_RAND, root / "words.txt", voice);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TApplication::setApplicationDisplayName("Kelvora");
  std::vector<std::string> errors;
  TApplication::SetReporter([&errors](const std::string& m) { errors.push_back(m); });

  QDir::setCurrent(QString::fromStdString(root.string()));
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form) || !errors.empty()) {
    std::fprintf(stderr, "the window did not come up: %s\n", errors.empty() ? "" : errors.front().c_str());
    return 1;
  }
  testsupport::Choose(form.ComboBox2, form.ComboBox2->findText("0"));

  const pid_t forker = ForkerOtherThan({rawApart.Pid(), ownRand.Pid()});
  if (forker <= 0) {
    std::fprintf(stderr, "the window's file process was not found\n");
    return 1;
  }
  CoreWatch watch(forker);
  int lastCore = -1;

  int run = 0;
  std::vector<double> dialogSeconds;
  const auto throughWindow = [&] {
    const fs::path dir = root / ("run" + std::to_string(run++));
    fs::create_directories(dir);
    bench::WriteLines(dir / "words.txt", words);
    const auto t0 = std::chrono::steady_clock::now();
    testsupport::AnswerDialog(form, QString::fromStdString((dir / "words.txt").string()), [&] {
      dialogSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    });
    // As a user at the keyboard starts it: Space on the focused button.
    form.Button2->setFocus();
    watch.Start();
    QTest::keyClick(form.Button2, Qt::Key_Space);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lastCore = watch.Stop();
    const auto written = std::distance(fs::directory_iterator(dir), fs::directory_iterator()) - 1;
    if (!errors.empty() || written != static_cast<long>(words.size())) {
      std::fprintf(stderr, "the batch wrote %ld of %zu files: %s\n", static_cast<long>(written), words.size(),
                   errors.empty() ? "" : errors.front().c_str());
      std::exit(1);
    }
    fs::remove_all(dir);
    return s;
  };

  std::printf("before: %s\n", bench::Load().c_str());
  // What the program's own rand() saves the engine, on one core.
  ownRand.Seconds(0);
  const bench::Ratios lockless =
      bench::Alternate(pairs, [&] { return ownRand.Seconds(0); }, [&] { return rawApart.Seconds(0); });
  std::printf("eSpeak NG with the program's own rand() against as installed, each in a fresh process on core 0: %s\n",
              lockless.Text().c_str());
  throughWindow();
  rawApart.Seconds();
  bench::RawSynthesisSeconds(words);
  std::vector<double> window, raw, rawUnpinned, rawHere;
  int unseen = 0;  // passes whose core could not be seen, run unpinned
  const bench::Ratios r = bench::Alternate(
      pairs, [&] { return window.emplace_back(throughWindow()); },
      [&] {
        unseen += lastCore < 0;
        return raw.emplace_back(rawApart.Seconds(lastCore));
      });
  std::printf("1000 words through the window (%s), key press to the last file, against raw eSpeak NG synthesis "
              "in a fresh process on the same core: %s (goal <= 1.15); window %.3f s, of which the file dialog "
              "%.3f s; raw %.3f s (medians)\n",
              qPrintable(QGuiApplication::platformName()), r.Text().c_str(), bench::Median(window),
              bench::Median(dialogSeconds), bench::Median(raw));
  // The window's own share: the engine as the window's files call it, same core.
  std::vector<double> rawOwn;
  const bench::Ratios own = bench::Alternate(pairs, throughWindow, [&] {
    unseen += lastCore < 0;
    return rawOwn.emplace_back(ownRand.Seconds(lastCore));
  });
  std::printf("the same against eSpeak NG with the program's own rand(), in a fresh process on the same core: %s; "
              "raw %.3f s (median)\n",
              own.Text().c_str(), bench::Median(rawOwn));
  const bench::Ratios unpinned =
      bench::Alternate(pairs, throughWindow, [&] { return rawUnpinned.emplace_back(rawApart.Seconds()); });
  std::printf("the same against raw synthesis in a fresh process on any core: %s; raw %.3f s (median)\n",
              unpinned.Text().c_str(), bench::Median(rawUnpinned));
  const bench::Ratios here = bench::Alternate(pairs, throughWindow,
                                              [&] { return rawHere.emplace_back(bench::RawSynthesisSeconds(words)); });
  std::printf("the same against eSpeak NG as Kelvora calls it, on the benchmark's own thread: %s; raw %.3f s "
              "(median)\n",
              here.Text().c_str(), bench::Median(rawHere));

  // The window's own share: the same batch through the batch core alone,
  // on a thread of its own as the window runs it.
  const auto core = [&] {
    const fs::path dir = root / ("run" + std::to_string(run++));
    fs::create_directories(dir);
    const std::atomic<bool> goOn{false};
    const render::Speech speech = form.SpVoiceRu->Settings();
    const double s = bench::Seconds([&] {
      std::jthread([&] {
        batch::RenderLines(words, speech, {}, {.outDir = dir, .listFile = {}, .progress = {}}, goOn);
      });
    });
    fs::remove_all(dir);
    return s;
  };
  const bench::Ratios alone = bench::Alternate(pairs, throughWindow, core);
  std::printf("the same through the window against the batch core alone: %s\n", alone.Text().c_str());
  if (unseen > 0) std::printf("(the writing process's core was not seen in %d pairs: unpinned there)\n", unseen);
  std::printf("after: %s\n", bench::Load().c_str());
  form.close();
  fs::remove_all(root);
  return 0;
}
