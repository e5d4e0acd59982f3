// SPDX-License-Identifier: GPL-3.0-or-later
// The window while it speaks, renders or batches: busy, but never trapped.
// Real speech on a real PulseAudio null sink, recorded from its monitor;
// real key, click and close events sent while the work runs.

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "Driving.h"
#include "Forms.h"
#include "PulseServer.h"
#include "Unit1.h"
#include "Wav.h"
#include "WindowTestMain.h"

namespace fs = std::filesystem;
using testsupport::ReadWav;

namespace {

std::vector<std::string> g_errors;
constexpr int kRecordRate = 22050;
const QString kPhrase = "Съешь же ещё этих мягких французских булок, да выпей чаю. ";

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString LongText() { return kPhrase.repeated(30); }  // about two minutes of speech

// The last tenth of a second of `heard` carries speech.
bool SpeakingNow(const std::vector<float>& heard) {
  const std::size_t tail = kRecordRate / 10;
  if (heard.size() < tail) return false;
  return testsupport::Rms(std::vector<float>(heard.end() - tail, heard.end())) > 0.01;
}

// Runs `act` once, as soon as `ready` holds; checked every 10 ms by the
// window's own event loop, so only while that loop runs.
class When {
 public:
  When(std::function<bool()> ready, std::function<void()> act)
      : ready_(std::move(ready)), act_(std::move(act)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (done_ || !ready_()) return;
      done_ = true;
      timer_.stop();
      act_();
    });
    timer_.start();
  }
  bool Done() const { return done_; }

 private:
  std::function<bool()> ready_;
  std::function<void()> act_;
  QTimer timer_;
  bool done_ = false;
};

void PressEsc(QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }

}  // namespace

class BusyTest : public QObject {
  Q_OBJECT

  testsupport::TempDir work_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<testsupport::PulseServer> server_;

 private slots:
  void initTestCase() {
    if (const std::string why = testsupport::WhyNoAudio(); !why.empty()) QSKIP(why.c_str());
    TApplication::SetReporter([](const std::string& m) { g_errors.push_back(m); });
    server_ = std::make_unique<testsupport::PulseServer>();
  }

  void init() {
    const std::string why = testsupport::OpenWindow(*server_, work_.path(), form_, g_errors);
    QVERIFY2(why.empty(), why.c_str());
  }

  void cleanup() {
    server_->Thaw();
    form_->close();
    form_.reset();
  }

  // Esc ends a long speech; the loudspeakers fall silent within 0.2 s,
  // the window paints meanwhile and every other input is dropped.
  void escSilencesSpeechAtOnceAndOtherInputIsDropped() {
    TForm1& f = *form_;
    f.EditTextRus->setText(LongText());
    testsupport::MonitorRecorder recorder(kRecordRate);
    testsupport::PaintLog painted(f.Label1);
    qsizetype paintsBefore = -1;
    std::size_t escAt = 0;
    When speaking([&] { return SpeakingNow(recorder.SoFar()); }, [&] {
      paintsBefore = painted.Shown().size();
      f.Label1->update();
    });
    When paintedMeanwhile([&] { return paintsBefore >= 0 && painted.Shown().size() > paintsBefore; }, [&] {
      QTest::mouseClick(f.Button6, Qt::LeftButton);  // Show
      QTest::keyClicks(f.Edit1, "9");
      escAt = recorder.SoFar().size();
      PressEsc(f.EditTextRus);
    });
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    QVERIFY(speaking.Done() && paintedMeanwhile.Done());
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    QCOMPARE(f.Label2->text(), QString());
    QCOMPARE(f.Edit1->text(), QString("5"));

    QTRY_VERIFY_WITH_TIMEOUT(recorder.SoFar().size() > escAt + kRecordRate, 20000);
    const std::vector<float> heard = recorder.Stop();
    std::size_t lastLoud = escAt;
    for (std::size_t i = escAt; i < heard.size(); ++i)
      if (std::fabs(heard[i]) > 0.01f) lastLoud = i;
    const double tailSeconds = static_cast<double>(lastLoud - escAt) / kRecordRate;
    qInfo("sound after Esc: %.3f s", tailSeconds);
    QVERIFY2(tailSeconds < 0.2, qPrintable(QString("sound went on %1 s after Esc").arg(tailSeconds)));

    // The window works as before once the speech is over.
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QCOMPARE(f.Label2->text(), QString("алюмо гидри<д"));
  }

  // Speaking, a file and a batch each look busy while they run (the busy
  // cursor, the hint about Esc) and stop looking so however they end.
  void workLooksBusyUntilItEnds_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("speech, stopped") << "speech" << true;
    QTest::newRow("a file, stopped") << "file" << true;
    QTest::newRow("a batch, stopped") << "batch" << true;
    QTest::newRow("a batch that fails") << "failing batch" << false;
  }

  void workLooksBusyUntilItEnds() {
    QFETCH(QString, work);
    QFETCH(bool, stopped);
    TForm1& f = *form_;
    testsupport::TempDir chosen;
    QPushButton* button = f.Button7;
    f.EditTextRus->setText(LongText());
    if (work == "file") {
      button = f.Button1;
      CurrentText = LongText().toStdString();
    } else if (work.endsWith("batch")) {
      button = f.Button2;
      const std::string line = "съешь же ещё этих мягких французских булок да выпей же чаю";
      testsupport::WriteFile(chosen / "lines.txt",
                             "1 " + line + "\n2 " + line + (stopped ? "\n3 " + line : "\n../вне") + "\n");
      testsupport::AnswerDialog(f, Q(chosen / "lines.txt"));
    }
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!f.lbEscHint->isVisible());
    Qt::CursorShape during = Qt::ArrowCursor;
    bool hintShown = false;
    // A batch is under way once its caption counts lines, not while its file dialog is up.
    When underWay([&] { return button != f.Button2 || f.Button2->text().startsWith("Обработка"); }, [&] {
      during = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
      hintShown = f.lbEscHint->isVisible() && f.lbEscHint->text() == "Esc — остановить";
      if (stopped) PressEsc(button);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(underWay.Done());
    QCOMPARE(during, Qt::BusyCursor);
    QVERIFY(hintShown);
    QCOMPARE(g_errors.size(), std::size_t{stopped ? 0u : 1u});
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!f.lbEscHint->isVisible());
  }

  // A close request during speech stops it and then closes the window.
  void closeDuringSpeechStopsThenCloses() {
    TForm1& f = *form_;
    f.EditTextRus->setText(LongText());
    testsupport::MonitorRecorder recorder(kRecordRate);
    bool refusedAtOnce = false;
    When speaking([&] { return SpeakingNow(recorder.SoFar()); }, [&] { refusedAtOnce = !f.close(); });
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    QVERIFY(speaking.Done());
    QVERIFY(refusedAtOnce);  // the close sequence waited for the speech to end
    QVERIFY(g_errors.empty());
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 10000);
    QVERIFY(!Syllables && !OutFile && !f.SpVoiceRu);
  }

  // A server that stops answering mid-speech gives an error after the
  // time-out; Esc and close work while it is frozen; a thawed server works.
  void aFrozenServerTimesOutAndEscAndCloseWorkMeanwhile() {
    TForm1& f = *form_;
    f.EditTextRus->setText(LongText());
    // Speaks the long text, freezes the server once it is heard, then `act`.
    const auto freezeMidSpeech = [&](const std::function<void()>& act) {
      testsupport::MonitorRecorder recorder(kRecordRate);
      When speaking([&] { return SpeakingNow(recorder.SoFar()); }, [&] {
        server_->Freeze();
        act();
      });
      QTest::mouseClick(f.Button7, Qt::LeftButton);
      QVERIFY(speaking.Done());
      server_->Thaw();
    };

    freezeMidSpeech([] {});
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY2(Q(g_errors[0]).contains("PulseAudio") && Q(g_errors[0]).contains("не отвечает"),
             g_errors[0].c_str());
    QVERIFY(f.isVisible());

    freezeMidSpeech([&] { PressEsc(f.EditTextRus); });
    QCOMPARE(g_errors.size(), std::size_t{1});  // stopped, not timed out

    {
      f.EditTextRus->setText("да");
      testsupport::MonitorRecorder recorder(kRecordRate);
      QTest::mouseClick(f.Button7, Qt::LeftButton);
      QCOMPARE(g_errors.size(), std::size_t{1});
      QVERIFY(testsupport::Rms(recorder.Stop()) > 0.01);
    }

    // The handler returns while the server is still frozen; the window then closes.
    f.EditTextRus->setText(LongText());
    freezeMidSpeech([&] { f.close(); });
    QCOMPARE(g_errors.size(), std::size_t{1});
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 10000);
  }

  // A close and a second click already waiting when Create starts.
  void closeWaitingWhileCreateRuns() {
    TForm1& f = *form_;
    f.Label2->setText("старое");
    testsupport::PaintLog painted(f.Label2);
    QMetaObject::invokeMethod(&f, &QWidget::close, Qt::QueuedConnection);
    const QPoint centre = f.Button4->rect().center();
    for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(f.Button4, new QMouseEvent(t, centre, f.Button4->mapToGlobal(centre), Qt::LeftButton,
                                                             Qt::LeftButton, Qt::NoModifier));
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    QVERIFY(g_errors.empty());
    QVERIFY(painted.Shown().contains(""));
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 10000);
    QVERIFY(!Syllables && !f.SpVoiceRu);
    QCoreApplication::processEvents();  // the dropped click must not come back now
    QVERIFY(g_errors.empty());
  }

  // Esc stops a batch after the line it is on; the caption says where
  // until the next batch.
  void escStopsABatchKeepingOnlyFinishedFiles() {
    TForm1& f = *form_;
    testsupport::TempDir chosen;
    const int total = 30;
    std::vector<std::string> lines;
    std::string file;
    for (int i = 1; i <= total; ++i) {
      lines.push_back((i < 10 ? "0" : "") + std::to_string(i) +
                      " съешь же ещё этих мягких французских булок да выпей же чаю");
      file += lines.back() + "\n";
    }
    testsupport::WriteFile(chosen / "lines.txt", file);
    const auto lineUnderWay = [&] {
      const QString c = f.Button2->text();
      return c.startsWith("Обработка: ") ? c.section(' ', 1, 1).toInt() : 0;
    };
    When third([&] { return lineUnderWay() >= 3; }, [&] { PressEsc(f.Button2); });
    testsupport::AnswerDialog(f, Q(chosen / "lines.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QVERIFY(third.Done());
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    const QStringList caption = f.Button2->text().split(' ');
    QCOMPARE(caption.size(), 4);
    QCOMPARE(caption[0], QString("Остановлено:"));
    QCOMPARE(caption[3], QString::number(total));
    const int done = caption[1].toInt();
    QVERIFY2(done >= 2 && done < total, qPrintable(f.Button2->text()));
    for (int i = 0; i < total; ++i) {
      const std::string wav = chosen / (lines[static_cast<std::size_t>(i)] + ".wav");
      if (i < done) {
        const auto w = ReadWav(wav);
        QVERIFY2(w.ok && w.Seconds() > 1.0, wav.c_str());
      } else {
        QVERIFY2(!fs::exists(wav), wav.c_str());
      }
    }
    QVERIFY(f.Button2->isEnabled());

    testsupport::WriteFile(chosen / "one.txt", "один\n");
    testsupport::AnswerDialog(f, Q(chosen / "one.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(f.Button2->text(), QString("Пакетная обработка..."));
    QVERIFY(ReadWav(chosen / "один.wav").ok);

    // A close request is honoured mid-batch, not when the batch is over.
    When second([&] { return lineUnderWay() >= 2; }, [&] { f.close(); });
    testsupport::AnswerDialog(f, Q(chosen / "lines.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QVERIFY(second.Done());
    QVERIFY(g_errors.empty());
    QVERIFY(f.Button2->text().startsWith("Остановлено: "));
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 10000);
  }

  // A stopped render leaves the test0.wav that was there, not a part of the new one.
  void aStoppedRenderLeavesNoPartialFile() {
    TForm1& f = *form_;
    CurrentText = "да";
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    const auto before = ReadWav("test0.wav");
    QVERIFY(before.ok && !before.samples.empty());
    CurrentText = LongText().toStdString();
    When atOnce([] { return true; }, [&] { PressEsc(f.Button1); });
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(atOnce.Done());
    QVERIFY(g_errors.empty());
    const auto after = ReadWav("test0.wav");
    QVERIFY(after.ok);
    QCOMPARE(after.samples.size(), before.samples.size());
  }

  // A pasted text is taken whole.
  void aPastedMegabyteIsNotCut() {
    TForm1& f = *form_;
    const QString text = QString("да ").repeated(400 * 1000);  // 2 MB as UTF-8
    QGuiApplication::clipboard()->setText(text);
    f.EditTextRus->selectAll();
    QTest::keySequence(f.EditTextRus, QKeySequence::Paste);
    QCOMPARE(f.EditTextRus->text().size(), text.size());
  }

  // Quitting ends every event loop; the work is stopped, not waited for.
  // Last: no event loop of this process runs after it.
  void quittingTheApplicationStopsTheWork() {
    TForm1& f = *form_;
    f.EditTextRus->setText(LongText());
    testsupport::MonitorRecorder recorder(kRecordRate);
    When speaking([&] { return SpeakingNow(recorder.SoFar()); }, [] { QCoreApplication::exit(0); });
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    QVERIFY(speaking.Done());
    QVERIFY(g_errors.empty());
    // The whole text would be two minutes.
    QVERIFY(testsupport::VoicedSeconds(recorder.Stop(), kRecordRate) < 30.0);
  }

  void cleanupTestCase() {
    form_.reset();
    server_.reset();
  }
};

KELVORA_WINDOW_TEST_MAIN(BusyTest)

#include "unit1_busy_test.moc"
