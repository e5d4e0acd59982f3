// SPDX-License-Identifier: GPL-3.0-or-later
// A batch of 1,000 words through the window, from the key press on the batch
// button (its file dialog answered at once) to the last file written,
// against eSpeak NG's raw synthesis of the same words, then against the
// batch core alone; pairs alternated.
// Rate 0 and 16 kHz 16-bit, as the batch core's own benchmark. Drawn
// offscreen unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run).
// Usage: window_bench [PAIRS]

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Driving.h"
#include "Forms.h"
#include "Lines.h"
#include "Unit1.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 9;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TApplication::setApplicationDisplayName("Kelvora");
  std::vector<std::string> errors;
  TApplication::SetReporter([&errors](const std::string& m) { errors.push_back(m); });

  const fs::path root = fs::temp_directory_path() / "kelvora-window-bench";
  fs::remove_all(root);
  fs::create_directories(root);
  QDir::setCurrent(QString::fromStdString(root.string()));
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form) || !errors.empty()) {
    std::fprintf(stderr, "the window did not come up: %s\n", errors.empty() ? "" : errors.front().c_str());
    return 1;
  }
  testsupport::Choose(form.ComboBox2, form.ComboBox2->findText("0"));

  const auto words = bench::Words(1000);
  int run = 0;
  std::vector<double> dialogSeconds;
  const auto throughWindow = [&] {
    const fs::path dir = root / ("run" + std::to_string(run++));
    fs::create_directories(dir);
    {
      std::ofstream list(dir / "words.txt");
      for (const auto& w : words) list << w << '\n';
    }
    const auto t0 = std::chrono::steady_clock::now();
    testsupport::AnswerDialog(form, QString::fromStdString((dir / "words.txt").string()), [&] {
      dialogSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    });
    // As a user at the keyboard starts it: Space on the focused button.
    form.Button2->setFocus();
    QTest::keyClick(form.Button2, Qt::Key_Space);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
  throughWindow();
  bench::RawSynthesisSeconds(words);
  std::vector<double> window, raw;
  const bench::Ratios r = bench::Alternate(
      pairs, [&] { return window.emplace_back(throughWindow()); },
      [&] { return raw.emplace_back(bench::RawSynthesisSeconds(words)); });
  std::printf("1000 words through the window (%s), key press to the last file, against raw eSpeak NG synthesis: "
              "%s (goal <= 1.15); window %.3f s, of which the file dialog %.3f s; raw %.3f s (medians)\n",
              qPrintable(QGuiApplication::platformName()), r.Text().c_str(), bench::Median(window),
              bench::Median(dialogSeconds), bench::Median(raw));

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
  const bench::Ratios own = bench::Alternate(pairs, throughWindow, core);
  std::printf("the same through the window against the batch core alone: %s\n", own.Text().c_str());
  std::printf("after: %s\n", bench::Load().c_str());
  form.close();
  fs::remove_all(root);
  return 0;
}
