// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, driven like a user would, on real speech output.

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "Driving.h"
#include "Forms.h"
#include "PulseServer.h"
#include "Reports.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "Unit1.h"
#include "Wav.h"
#include "WindowTestMain.h"

using testsupport::AnswerDialog;
using testsupport::Choose;
using testsupport::ReadWav;
using testsupport::TypeInto;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Every message the application reports lands here through CollectError once initTestCase installs
// it; each report adds exactly one entry, so tests assert exact counts (one error, two, six) as
// well as emptiness.
std::vector<std::string> g_errors;

// Turns a UTF-8 std::string into a QString; paths built with operator/ pass through it too, via
// their implicit conversion to std::string.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The reporter used for the whole test case; it is a named function so that the default-reporter
// test can put it back afterwards.
void CollectError(const std::string& message) { g_errors.push_back(message); }

// Speech of `form`'s voice lands in `path` while the object lives.
class CaptureSpeech {
 public:
  // Opens the file stream first, with the path converted to UTF-16, and only then routes the
  // voice's audio output into it, so speech started while the object lives goes to the file and
  // not to the speakers.
  CaptureSpeech(TForm1& form, const std::string& path) : form_(form) {
    stream_.Open(text::Utf8ToUtf16(path));
    form.SpVoiceRu->AudioOutputStream(stream_.DefaultInterface());
  }
  // Closing the stream finishes the file; Captured relies on this happening before it reads the
  // WAV back.
  ~CaptureSpeech() { stream_.Close(); }

 private:
  TForm1& form_;
  SpeechLib::TSpFileStream stream_;
};

// Kills, as soon as it is there, the next process the window's file process
// starts to write a file; one there already is left alone.
std::jthread KillNextWriter() {
  // With an error_code, read_symlink of a process that has already gone returns an empty path
  // instead of throwing, and an empty path never matches `self`.
  std::error_code ec;
  // The window's file process is a forked child running this same executable, so it is found by
  // comparing /proc/<pid>/exe with our own.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  pid_t forker = 0;
  // Looks at every child of this test process; if several run this executable, the last one listed
  // is taken.
  for (const pid_t pid : testsupport::ChildrenOf(getpid()))
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == self) forker = pid;
  // No file process found: a default jthread is returned, which is not joinable, and the caller
  // turns that into a failure message.
  if (forker <= 0) return {};
  // `before` is captured by value when the thread is made, so only a writer that appears after
  // this call is killed, never one already running.
  return std::jthread([forker, before = testsupport::ChildrenOf(forker)](const std::stop_token& stop) {
    // Polls every millisecond; the jthread destructor requests stop and joins, so leaving the
    // caller's scope ends the loop even if no writer ever appeared.
    while (!stop.stop_requested()) {
      for (const pid_t writer : testsupport::ChildrenOf(forker))
        if (!before.contains(writer)) {
          // SIGKILL gives the writer no chance to finish or clean up, so the window must notice
          // the death on its own and report it.
          kill(writer, SIGKILL);
          // One writer only: the thread ends at once, leaving later writers alone.
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

// Either clicks `button` or, when it is null, calls the member `handler` directly; both run with
// speech captured into `path`, and the WAV is read back afterwards.
testsupport::Wav Captured(TForm1& form, const std::string& path, void (TForm1::*handler)(),
                          QPushButton* button = nullptr) {
  {
    // The inner scope ends before ReadWav, so the stream is closed and the file complete when it
    // is read.
    CaptureSpeech capture(form, path);
    if (button)
      QTest::mouseClick(button, Qt::LeftButton);
    else
      (form.*handler)();
  }
  return ReadWav(path);
}

}  // namespace

// Drives the main window through real clicks and keystrokes against a private PulseAudio server,
// checking captions, reported errors and the WAV files written.
class Unit1Test : public QObject {
  Q_OBJECT

  TempDir work_;
  // Rebuilt for each test by init through OpenWindow and destroyed in cleanup, so no test sees
  // another's window.
  std::unique_ptr<TForm1> form_;
  // One server for the whole case; one test stops and restarts it and expects the window to
  // recover.
  std::unique_ptr<testsupport::PulseServer> server_;

  // "В файл" for `text`, with `dir` the working folder: the bytes written.
  std::string WrittenIn(const TempDir& dir, const std::string& text) {
    // "В файл" writes test0.wav in the current folder, so the folder is switched first; callers
    // restore it with a scope guard.
    QDir::setCurrent(Q(dir.path()));
    CurrentText = text;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    return testsupport::ReadFile(dir / "test0.wav");
  }

 private slots:
  void initTestCase() {
    // Without usable audio the whole case is skipped instead of failing.
    if (const std::string why = testsupport::WhyNoAudio(); !why.empty()) QSKIP(why.c_str());
    TApplication::SetReporter(CollectError);
    server_ = std::make_unique<testsupport::PulseServer>();
    // Relative reads such as ReadWav("test0.wav") in later tests then refer to this temporary
    // folder.
    QDir::setCurrent(Q(work_.path()));
  }

  void init() {
    const std::string why = testsupport::OpenWindow(*server_, work_.path(), form_, g_errors);
    QVERIFY2(why.empty(), why.c_str());
  }

  void cleanup() {
    form_->close();
    form_.reset();
  }

  void layoutHasEveryControlInPlace() {
    TForm1& f = *form_;
    QCOMPARE(f.windowTitle(), QString("Kelvora"));
    QCOMPARE(f.frameGeometry().size(), QSize(480, 332));
    QCOMPARE(f.frameGeometry().topLeft(), QPoint(414, 183));
    // The window background must match the button colour.
    QCOMPARE(f.palette().color(QPalette::Window), f.palette().color(QPalette::Button));
    QCOMPARE(f.font().pixelSize(), 11);

    struct Row {
      const char* name;
      const char* kind;
      QRect box;
      QString text;
      int tab;  // -1: not in the tab order
    };
    // The tab values 0 to 14 give the expected keyboard order; -1 marks labels, which take no
    // focus.
    const Row rows[] = {
        {"Label1", "QLabel", {108, 188, 6, 13}, "484", -1},
        {"Label2", "QLabel", {276, 16, 5, 16}, "", -1},
        {"Label3", "QLabel", {8, 56, 36, 13}, "Слогов", -1},
        {"Label4", "QLabel", {8, 92, 47, 13}, "Качество", -1},
        {"Label5", "QLabel", {8, 124, 27, 13}, "Темп", -1},
        {"Button1", "QPushButton", {204, 216, 75, 25}, "В файл", 0},
        {"cbVoicesRu", "QComboBox", {20, 216, 177, 21}, "eSpeak NG Russian, female", 1},
        {"EditTextRus", "QLineEdit", {20, 240, 177, 21}, "алюмо гидри<д", 2},
        {"EditTextEng", "QLineEdit", {20, 272, 177, 21}, "", 3},
        {"RadioButton1", "QRadioButton", {292, 216, 129, 17}, "Выход в динамики", 4},
        {"RadioButton2", "QRadioButton", {292, 240, 149, 17}, "Выход в файл  \"test.wav\"", 5},
        {"Button3", "QPushButton", {20, 180, 75, 25}, "LoadDic", 6},
        {"Button4", "QPushButton", {8, 12, 75, 25}, "Создать", 7},
        {"Button5", "QPushButton", {96, 12, 75, 25}, "Сказать", 8},
        {"Button6", "QPushButton", {184, 12, 75, 25}, "Показать", 9},
        {"Edit1", "QLineEdit", {60, 52, 49, 21}, "5", 10},
        {"ComboBox1", "QComboBox", {60, 88, 97, 21}, "16 kHz 16 Bit", 11},
        {"Button2", "QPushButton", {184, 84, 149, 25}, "Пакетная обработка...", 12},
        {"ComboBox2", "QComboBox", {60, 120, 49, 21}, "-4", 13},
        {"Button7", "QPushButton", {204, 244, 75, 25}, "Произнести", 14},
    };
    // One slot per tab index, so after the loop `tabbed[i]` is the widget expected at position i.
    std::vector<QWidget*> tabbed(15);
    for (const Row& r : rows) {
      auto* w = f.findChild<QWidget*>(r.name);
      QVERIFY2(w, r.name);
      QCOMPARE(QString(w->metaObject()->className()), QString(r.kind));
      QString text;
      if (auto* l = qobject_cast<QLabel*>(w)) {
        text = l->text();
        // Labels size themselves to their caption; where they start does not move.
        QCOMPARE(w->geometry().topLeft(), r.box.topLeft());
        QCOMPARE(w->height(), r.box.height());
        // Wider than the text's advance, so the caption is never clipped.
        QVERIFY(w->width() > l->fontMetrics().horizontalAdvance(text));
      } else {
        QCOMPARE(w->geometry(), r.box);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) {
          text = c->currentText();
          // Every combo box is editable; the rate, voice and format tests rely on typing into
          // them.
          QVERIFY(c->isEditable());
        }
      }
      QCOMPARE(text, r.text);
      // Each character of the caption must have a glyph in the widget's font, so the Cyrillic text
      // shows as letters.
      for (const QChar c : text) QVERIFY2(w->fontMetrics().inFont(c), qPrintable(QString(r.name) + ": " + c));
      if (r.tab >= 0) tabbed[static_cast<std::size_t>(r.tab)] = w;
    }
    QCOMPARE(f.Label2->font().pixelSize(), 13);
    QVERIFY(f.Label2->font().bold());
    QVERIFY(f.RadioButton1->isChecked());
    QVERIFY(!f.RadioButton2->isChecked());

    // Following the focus chain from the first control meets the rest in tab order.
    std::vector<QWidget*> chain{tabbed.front()};
    // Follows the chain collecting only tab-order widgets; it stops on returning to the start or
    // at 15 entries, so a broken chain cannot loop forever.
    for (QWidget* w = tabbed.front()->nextInFocusChain(); w != tabbed.front() && chain.size() < 15;
         w = w->nextInFocusChain())
      if (std::find(tabbed.begin(), tabbed.end(), w) != tabbed.end()) chain.push_back(w);
    QVERIFY(chain == tabbed);

    QStringList formats;
    for (int i = 0; i < f.ComboBox1->count(); ++i) formats << f.ComboBox1->itemText(i);
    QCOMPARE(formats, QStringList({"16 kHz 16 Bit", "16 kHz 8 Bit", "12 kHz 16 Bit", "12 kHz 8 Bit",
                                   "11 kHz 16 Bit", "11 kHz 8 Bit", "8 kHz 16 Bit", "8 kHz 8 Bit"}));
    QCOMPARE(f.ComboBox1->currentIndex(), 0);
    QStringList rates;
    for (int i = 0; i < f.ComboBox2->count(); ++i) rates << f.ComboBox2->itemText(i);
    QCOMPARE(rates, QStringList({"5", "4", "3", "2", "1", "0", "-1", "-2", "-3", "-4", "-5", "-6", "-7",
                                 "-8", "-9", "-10"}));
    // Index 9 of the rate list is "-4", the starting rate checked below.
    QCOMPARE(f.ComboBox2->currentIndex(), 9);
    QCOMPARE(f.OpenDialog1()->nameFilters(), QStringList({"Текстовые файлы (*.txt)"}));
  }

  void startUpUsesTheSecondVoiceRateMinusFourAndThePhrase() {
    TForm1& f = *form_;
    QVERIFY(Voices.Count() >= 2);
    QCOMPARE(f.cbVoicesRu->count(), static_cast<int>(Voices.Count()));
    QCOMPARE(f.cbVoicesRu->currentIndex(), 1);
    QVERIFY(f.SpVoiceRu->Voice() == Voices.Item(1));
    QVERIFY(f.cbVoicesRu->currentText().contains("Russian"));
    QCOMPARE(f.SpVoiceRu->Rate(), -4L);
    QCOMPARE(CurrentText, std::string("алюмо гидри<д"));
    // 484 is also the count Label1 shows at start.
    QCOMPARE(SyllableCount, 484);
    QCOMPARE(Syllables->size(), std::size_t{484});
    QVERIFY(BatchLines && BatchLines->empty());
    QCOMPARE(OutFile->Format().Type(), SpeechLib::SAFT16kHz16BitMono);
  }

  void sayShowAndPronounceEachSpeakTheirOwnText() {
    TForm1& f = *form_;
    f.EditTextRus->setText("да");
    // Button5 says CurrentText, "алюмо гидри<д", while Button7 says the edit box's text, here
    // "да".
    const auto say = Captured(f, work_ / "say.wav", nullptr, f.Button5);
    const auto pronounce = Captured(f, work_ / "pronounce.wav", nullptr, f.Button7);
    QVERIFY(g_errors.empty());
    QVERIFY(say.ok && pronounce.ok);
    QVERIFY(testsupport::Rms(pronounce.samples) > 0.01);
    // "алюмо гидри<д" is several times longer than "да".
    QVERIFY2(say.Seconds() > 2 * pronounce.Seconds(),
             qPrintable(QString("%1 vs %2").arg(say.Seconds()).arg(pronounce.Seconds())));

    // Written by the file process, not by the window's voice, hence the jitter allowance below.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    const auto file = ReadWav("test0.wav");
    QVERIFY(file.ok);
    // The file is written in a process that has never spoken; the window has.
    QVERIFY2(std::abs(file.Seconds() - say.Seconds()) < testsupport::kEngineJitterSeconds,
             qPrintable(QString("file %1 s, said %2 s").arg(file.Seconds()).arg(say.Seconds())));

    // Show copies CurrentText into Label2.
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QCOMPARE(f.Label2->text(), QString("алюмо гидри<д"));
    QVERIFY(f.Label2->width() > f.Label2->fontMetrics().horizontalAdvance(f.Label2->text()));
  }

  void pronounceReachesTheSpeakersAndSurvivesAMissingServer() {
    TForm1& f = *form_;
    {
      // Sound must reach the monitor of the null sink, not merely leave without error.
      testsupport::MonitorRecorder recorder;
      QTest::mouseClick(f.Button7, Qt::LeftButton);
      QVERIFY(g_errors.empty());
      QVERIFY(testsupport::Rms(recorder.Stop()) > 0.01);
    }
    // With the server gone, pronouncing reports one error naming PulseAudio and the window stays
    // open.
    server_->Stop();
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY(Q(g_errors[0]).contains("PulseAudio"));
    QVERIFY(f.isVisible());
    // After a restart the next pronounce works with no further report, so the window reconnects by
    // itself.
    server_->Start();
    testsupport::MonitorRecorder recorder;
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY(testsupport::Rms(recorder.Stop()) > 0.01);
  }

  // Festival's recorded voice loads beside the window, which says so and
  // stays free meanwhile, then speaks on the loudspeakers.
  void aRecordedVoiceLoadsBesideTheWindowThenSpeaks() {
    TForm1& f = *form_;
    // findText gives -1 when the voice is absent, which fails with a hint about the missing
    // package.
    const int festival = f.cbVoicesRu->findText("Festival msu_ru_nsh Russian, male");
    QVERIFY2(festival >= 0, "Festival's Russian voice (festvox-ru) is not installed");
    Choose(f.cbVoicesRu, festival);
    // While the voice loads, the title says so and the window still answers the Show click.
    QCOMPARE(f.windowTitle(), QString("Kelvora — Загрузка голоса…"));
    QTest::mouseClick(f.Button6, Qt::LeftButton);  // the window answers while the voice loads
    QCOMPARE(f.Label2->text(), QString("алюмо гидри<д"));
    // Loading the recorded voice may take up to a minute.
    QTRY_COMPARE_WITH_TIMEOUT(f.windowTitle(), QString("Kelvora"), 60000);
    QVERIFY(g_errors.empty());
    f.EditTextRus->setText("Съешь же ещё этих мягких французских булок.");
    testsupport::MonitorRecorder recorder;
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    const std::vector<float> heard = recorder.Stop();
    QVERIFY(testsupport::Rms(heard) > 0.01);
    QVERIFY(testsupport::VoicedSeconds(heard, 22050) > 1.0);
  }

  // Each row gives the text typed key by key, the rate expected afterwards and a piece of the last
  // error. Lone signs leave the starting -4 with no report. For "11" the first key sets rate 1,
  // the second gives 11, which is reported while 1 stays.
  void rateBoxTakesEveryEditAndReportsBadText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<long>("rate");
    QTest::addColumn<QString>("lastError");  // empty: none reported
    QTest::newRow("5") << "5" << 5L << "";
    QTest::newRow("-10, the lone minus waits") << "-10" << -10L << "";
    QTest::newRow("-7, not in the list") << "-7" << -7L << "";
    QTest::newRow("+3") << "+3" << 3L << "";
    QTest::newRow("7, not in the list") << "7" << 7L << "";
    QTest::newRow("lone minus") << "-" << -4L << "";
    QTest::newRow("lone plus") << "+" << -4L << "";
    QTest::newRow("x") << "x" << -4L << "«x»";
    QTest::newRow("letters") << "abc" << -4L << "«abc»";
    QTest::newRow("11, after 1 was taken") << "11" << 1L << "11";
  }

  void rateBoxTakesEveryEditAndReportsBadText() {
    QFETCH(QString, typed);
    QFETCH(long, rate);
    QFETCH(QString, lastError);
    TForm1& f = *form_;
    // Typed text never selects a list entry, so the index stays -1 even for "-10", which is in the
    // list.
    TypeInto(f.ComboBox2, typed);
    QCOMPARE(f.ComboBox2->currentText(), typed);
    QCOMPARE(f.ComboBox2->currentIndex(), -1);
    QCOMPARE(f.SpVoiceRu->Rate(), rate);
    if (lastError.isEmpty()) {
      QVERIFY(g_errors.empty());
    } else {
      QVERIFY(!g_errors.empty());
      QVERIFY2(Q(g_errors.back()).contains(lastError), g_errors.back().c_str());
    }
  }

  void rateBoxChoiceFromTheList() {
    TForm1& f = *form_;
    // Index 0 is "5" and index 15 is "-10", the two ends of the list.
    Choose(f.ComboBox2, 0);
    QCOMPARE(f.SpVoiceRu->Rate(), 5L);
    Choose(f.ComboBox2, 15);
    QCOMPARE(f.SpVoiceRu->Rate(), -10L);
    QVERIFY(g_errors.empty());
  }

  void voiceBoxChoiceChangesTheVoiceAndTypingReportsTheIndex() {
    TForm1& f = *form_;
    // The handler is called directly here, not through a click.
    const auto second = Captured(f, work_ / "v1.wav", &TForm1::Button5Click);
    Choose(f.cbVoicesRu, 0);
    QVERIFY(g_errors.empty());
    QVERIFY(f.SpVoiceRu->Voice() == Voices.Item(0));
    const auto first = Captured(f, work_ / "v0.wav", &TForm1::Button5Click);
    // Different voices must give different samples; equal samples would mean the choice was
    // ignored.
    QVERIFY(first.samples != second.samples);

    // Typed text selects no voice: the index -1 is reported in the message and the voice stays as
    // it was.
    TypeInto(f.cbVoicesRu, "x");
    QCOMPARE(f.cbVoicesRu->currentIndex(), -1);
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY2(Q(g_errors[0]).contains("(-1)"), g_errors[0].c_str());
    QVERIFY(f.SpVoiceRu->Voice() == Voices.Item(0));
  }

  void formatBoxSetsLaterFilesAndRefusesTypedText() {
    TForm1& f = *form_;
    // Index 7 is "8 kHz 8 Bit", read back as rate 8000 and unsigned 8-bit PCM.
    Choose(f.ComboBox1, 7);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    auto w = ReadWav("test0.wav");
    QCOMPARE(w.rate, 8000);
    QCOMPARE(w.subtype, SF_FORMAT_PCM_U8);
    TypeInto(f.ComboBox1, "44 kHz");
    // "44 kHz" is six keystrokes including the space, each refused and reported, while the format
    // stays 8 kHz 8 bit.
    QCOMPARE(g_errors.size(), std::size_t{6});  // one per keystroke
    QCOMPARE(OutFile->Format().Type(), SpeechLib::SAFT8kHz8BitMono);
    // Index 2 is "12 kHz 16 Bit".
    Choose(f.ComboBox1, 2);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    w = ReadWav("test0.wav");
    QCOMPARE(w.rate, 12000);
    QCOMPARE(w.subtype, SF_FORMAT_PCM_16);
  }

  void loadDicCountsTheFileBesideTheProgramAndKeepsAllOnFailure() {
    TForm1& f = *form_;
    // The dictionary lives beside the program, at AppDir plus slogi.txt.
    const std::string dic = AppDir + "slogi.txt";
    QCOMPARE(DicPath, dic);
    Syllables->assign({"аб"});
    SyllableCount = 1;
    f.Label1->setText("1");
    // The file is hidden only for the one click and put back before any check, so a failing check
    // leaves it in place.
    fs::rename(dic, dic + ".away");
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    fs::rename(dic + ".away", dic);
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY2(Q(g_errors[0]).contains(Q(dic)), g_errors[0].c_str());
    // A failed load keeps the list, the count and the label exactly as they were.
    QCOMPARE(*Syllables, text::TStringList{"аб"});
    QCOMPARE(SyllableCount, 1);
    QCOMPARE(f.Label1->text(), QString("1"));
    // With the file back, loading restores the 484 syllables.
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    QCOMPARE(f.Label1->text(), QString("484"));
    QCOMPARE(SyllableCount, 484);
  }

  void createBuildsSpeaksAndSayRepeatsTheWord() {
    TForm1& f = *form_;
    f.Label2->setText("старое");
    testsupport::PaintLog painted(f.Label2);
    const auto created = Captured(f, work_ / "create.wav", nullptr, f.Button4);
    QVERIFY(g_errors.empty());
    // The cleared label was on screen before the word was made and spoken.
    QVERIFY(painted.Shown().contains(""));
    QCOMPARE(f.Label2->text(), QString());
    // Edit1 starts at "5", and five two-character syllables make a word of ten characters.
    QCOMPARE(Q(CurrentText).size(), 10);
    QCOMPARE(SyllableCount, 50);
    QCOMPARE(Syllables->size(), std::size_t{50});
    // Each two-character piece of the word must be one of the 50 syllables in the pool.
    for (int i = 0; i < 10; i += 2)
      QVERIFY(std::count(Syllables->begin(), Syllables->end(), Q(CurrentText).mid(i, 2).toStdString()));
    QVERIFY(testsupport::Rms(created.samples) > 0.01);
    QCOMPARE(f.Label1->text(), QString("484"));

    // Say repeats the word Create made, so both recordings last the same within jitter.
    const auto said = Captured(f, work_ / "say.wav", nullptr, f.Button5);
    QVERIFY2(std::abs(said.Seconds() - created.Seconds()) < testsupport::kEngineJitterSeconds,
             QString("made %1 s, said again %2 s").arg(created.Seconds()).arg(said.Seconds()).toUtf8());
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QCOMPARE(f.Label2->text(), Q(CurrentText));
  }

  void createWithNoSyllablesOrBadText() {
    TForm1& f = *form_;
    // Zero and negative counts give an empty word, silence and no report; the pool still holds 50.
    for (const char* n : {"0", "-3"}) {
      f.Edit1->setText(n);
      const auto created = Captured(f, work_ / "none.wav", nullptr, f.Button4);
      QVERIFY(g_errors.empty());
      QCOMPARE(CurrentText, std::string());
      QCOMPARE(Syllables->size(), std::size_t{50});
      QCOMPARE(created.samples.size(), std::size_t{0});
    }
    const text::TStringList pool = *Syllables;
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    f.Edit1->setText("5");
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    const std::string word = CurrentText;
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QCOMPARE(f.Label2->text(), Q(word));
    const text::TStringList pool5 = *Syllables;
    // Non-numeric text is reported quoted, clears the label and the word, and leaves the pool from
    // the last good Create.
    f.Edit1->setText("abc");
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY2(Q(g_errors[0]).contains("«abc»"), g_errors[0].c_str());
    QCOMPARE(f.Label2->text(), QString());
    QCOMPARE(CurrentText, std::string());
    QCOMPARE(*Syllables, pool5);
    // INT_MAX is refused with a message naming the 100000 limit, and the pool again stays
    // unchanged.
    f.Edit1->setText("2147483647");
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{2});
    QVERIFY2(Q(g_errors[1]).contains("100000"), g_errors[1].c_str());
    QCOMPARE(*Syllables, pool5);
  }

  void batchWritesBesideTheChosenFileAndShowsProgress() {
    TForm1& f = *form_;
    TempDir chosen;
    // CRLF lines: the trailing carriage returns must be stripped, as BatchLines and the WAV names
    // show.
    testsupport::WriteFile(chosen / "фразы.txt", "привет\r\nмир, дружба и всё такое\r\n");
    testsupport::PaintLog painted(f.Button2);
    AnswerDialog(f, Q(chosen / "фразы.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    QCOMPARE(*BatchLines, (text::TStringList{"привет", "мир, дружба и всё такое"}));
    const auto a = ReadWav(chosen / "привет.wav");
    const auto b = ReadWav(chosen / "мир, дружба и всё такое.wav");
    QVERIFY(a.ok && b.ok);
    // The longer line must give clearly longer audio than the one-word line.
    QVERIFY(b.Seconds() > 1.5 * a.Seconds());
    // The paint log proves each progress caption was actually drawn, not just set.
    QVERIFY(painted.Shown().contains("Обработка: 1 из 2"));
    QVERIFY(painted.Shown().contains("Обработка: 2 из 2"));
    QVERIFY(f.Button2->isEnabled());
    QCOMPARE(f.Button2->text(), QString("Пакетная обработка..."));
    // The chosen folder is now the working one, for later files too.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(ReadWav(chosen / "test0.wav").ok);
  }

  // A file depends on its inputs alone: "В файл" writes the same bytes however
  // much the window has spoken before, the bytes kelvora-cli render writes,
  // and a batch writes what kelvora-cli batch --jobs 1 writes.
  void filesAreAFunctionOfTheirInputsAsOnTheCommandLine() {
    TForm1& f = *form_;
    TempDir dir;
    // Restores the working folder on every exit, including a failed QVERIFY returning early.
    auto back = qScopeGuard([&] { QDir::setCurrent(Q(work_.path())); });
    const std::string first = WrittenIn(dir, "мама мыла раму");
    f.EditTextRus->setText("да, да и нет; шесть шестов");
    // Speech in between must not change the next file's bytes.
    QVERIFY(Captured(f, dir / "between.wav", nullptr, f.Button7).ok);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    QVERIFY(ReadWav(dir / "test0.wav").ok);
    QVERIFY(testsupport::ReadFile(dir / "test0.wav") == first);

    // The window's voice id and rate, passed to the command line so both render with the same
    // settings.
    const render::Speech speech = f.SpVoiceRu->Settings();
    const std::vector<std::string> options{"--voice", speech.voiceId, "--rate", std::to_string(speech.rate),
                                           "--format", "16k16"};
    // Options go right after the subcommand: {"render", "-o", ...} becomes {"render", "--voice",
    // id, "--rate", rate, "--format", "16k16", "-o", ...}.
    const auto Cli = [&](std::vector<std::string> args) {
      args.insert(args.begin() + 1, options.begin(), options.end());
      return testsupport::Run(KELVORA_CLI, args).status;
    };
    // "--" ends the options, so the text is taken as is; CurrentText is still the phrase WrittenIn
    // set.
    QCOMPARE(Cli({"render", "-o", dir / "cli.wav", "--", CurrentText}), 0);
    QVERIFY(testsupport::ReadFile(dir / "cli.wav") == first);

    // The file process chooses each request's voice before it forks the
    // writer: a voice chosen for an earlier file, of another language too,
    // leaves no trace.
    const int voice = f.cbVoicesRu->currentIndex();
    // The last voice in the list gives a different file; switching back must give the first bytes
    // again.
    Choose(f.cbVoicesRu, f.cbVoicesRu->count() - 1);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(testsupport::ReadFile(dir / "test0.wav") != first);
    Choose(f.cbVoicesRu, voice);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    QVERIFY(testsupport::ReadFile(dir / "test0.wav") == first);

    testsupport::WriteFile(dir / "list.txt", "папа\nсобака\nмама\n");
    AnswerDialog(f, Q(dir / "list.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    fs::create_directory(dir / "cli");
    // One job, output into the cli subfolder, compared byte for byte with the window's batch.
    QCOMPARE(Cli({"batch", "--jobs", "1", "-q", "--out-dir", dir / "cli", dir / "list.txt"}), 0);
    for (const std::string name : {"папа.wav", "собака.wav", "мама.wav"}) {
      QVERIFY2(ReadWav(dir / name).ok, name.c_str());
      QVERIFY2(testsupport::ReadFile(dir / name) == testsupport::ReadFile(dir / ("cli/" + name)), name.c_str());
    }
  }

  // A file is told done once it is in place, before its process has ended;
  // the process that writes the next one dies, and that is told, not taken
  // for the end of the one before. The window goes on writing.
  void aWritingProcessThatDiesIsToldEvenJustAfterAFileWasDone() {
    TForm1& f = *form_;
    TempDir dir;
    auto back = qScopeGuard([&] { QDir::setCurrent(Q(work_.path())); });
    const std::string first = WrittenIn(dir, "мама мыла раму");
    QVERIFY(!first.empty());
    std::string longText;
    // 300 repetitions keep the writer alive long enough for the killer to catch it.
    for (int i = 0; i < 300; ++i) longText += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    CurrentText = longText;
    {
      // The inner scope joins the killer thread right after the click, so no later writer is
      // killed.
      const std::jthread killer = KillNextWriter();
      QVERIFY2(killer.joinable(), "the window's file process was not found");
      QTest::mouseClick(f.Button1, Qt::LeftButton);
    }
    QCOMPARE(g_errors.size(), std::size_t{1});
    // The report must carry the text HowItEnded gives for SIGKILL, showing the death was told and
    // not taken for a finish.
    QVERIFY2(g_errors[0].find(batch::HowItEnded(SIGKILL)) != std::string::npos, g_errors[0].c_str());
    // Cleared so the next check counts only errors from the following file.
    g_errors.clear();
    QVERIFY(WrittenIn(dir, "мама мыла раму") == first);
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
  }

  // However fast the lines go, the button's count changes at most about 20
  // times a second; the first count and the last are each on screen.
  void aFastBatchCountsAtAPaceTheEyeCanFollow() {
    TForm1& f = *form_;
    TempDir chosen;
    const std::size_t n = 300;
    std::string list;
    for (const std::string& w : testsupport::ShortWords(n)) list += w + "\n";
    testsupport::WriteFile(chosen / "words.txt", list);
    testsupport::PaintLog painted(f.Button2);
    AnswerDialog(f, Q(chosen / "words.txt"));
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    const double seconds = static_cast<double>(took.elapsed()) / 1000;
    QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
    // One WAV per word plus words.txt itself.
    QCOMPARE(std::distance(fs::directory_iterator(chosen.path()), fs::directory_iterator()), long(n) + 1);
    QStringList counts;
    for (const QString& caption : painted.Shown())
      if (caption.startsWith("Обработка: ") && (counts.isEmpty() || counts.back() != caption)) counts << caption;
    const QString pace = QString("%1 counts painted in %2 s").arg(counts.size()).arg(seconds);
    qInfo("%s", qPrintable(pace));
    QVERIFY(!counts.isEmpty());
    QCOMPARE(counts.front(), QString("Обработка: 1 из %1").arg(n));
    QCOMPARE(counts.back(), QString("Обработка: %1 из %1").arg(n));
    // About 20 changes per second plus two for the first and last count; for 3 s at most 62.
    QVERIFY2(static_cast<double>(counts.size()) <= 20 * seconds + 2, qPrintable(pace));
    QCOMPARE(f.Button2->text(), QString("Пакетная обработка..."));
  }

  void batchCancelEmptyAndWindowsFiles() {
    TForm1& f = *form_;
    TempDir chosen;
    const QString before = QDir::currentPath();
    // An empty answer cancels the dialog, and the working folder must stay put.
    AnswerDialog(f, "");
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(QDir::currentPath(), before);
    QVERIFY(f.Button2->isEnabled());

    testsupport::WriteFile(chosen / "empty.txt", "");
    AnswerDialog(f, Q(chosen / "empty.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QVERIFY(f.Button2->isEnabled());
    // An empty list writes nothing: the folder still holds only empty.txt.
    QCOMPARE(std::distance(fs::directory_iterator(chosen.path()), fs::directory_iterator()), 1L);

    testsupport::WriteFile(chosen / "win.txt", "\xEF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\n");
    AnswerDialog(f, Q(chosen / "win.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QVERIFY(g_errors.empty());
    QVERIFY(ReadWav(chosen / "привет.wav").ok);
    QVERIFY(ReadWav(chosen / "мир.wav").ok);
  }

  void batchStopsAtABadLineAndKeepsTheListWhenTheFileVanishes() {
    TForm1& f = *form_;
    TempDir chosen;
    // "../вне" is refused as a name; the batch stops there, keeping the file before it and never
    // writing the line after.
    testsupport::WriteFile(chosen / "bad.txt", "первый\n../вне\nпосле\n");
    AnswerDialog(f, Q(chosen / "bad.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY2(Q(g_errors[0]).contains("«../вне»"), g_errors[0].c_str());
    QVERIFY(ReadWav(chosen / "первый.wav").ok);
    QVERIFY(!fs::exists(chosen / "после.wav"));
    QVERIFY(f.Button2->isEnabled());

    const text::TStringList kept = *BatchLines;
    testsupport::WriteFile(chosen / "gone.txt", "x\n");
    // The file is removed after the dialog answers but before it is read; the error names it and
    // the earlier list is kept.
    AnswerDialog(f, Q(chosen / "gone.txt"), [&] { fs::remove(chosen / "gone.txt"); });
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{2});
    QVERIFY2(Q(g_errors[1]).contains("gone.txt"), g_errors[1].c_str());
    QCOMPARE(*BatchLines, kept);
    QVERIFY(f.Button2->isEnabled());
  }

  void radioButtonsAndTheSecondEditChangeNothing() {
    TForm1& f = *form_;
    // The radio buttons and the second edit neither change CurrentText nor report anything.
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
    QVERIFY(f.RadioButton2->isChecked() && !f.RadioButton1->isChecked());
    QTest::keyClicks(f.EditTextEng, "hello");
    QCOMPARE(f.EditTextEng->text(), QString("hello"));
    QCOMPARE(CurrentText, std::string("алюмо гидри<д"));
    QVERIFY(g_errors.empty());
  }

  void theDefaultReporterShowsAModalErrorBoxTitledKelvora() {
    TForm1& f = *form_;
    // An empty reporter makes the application fall back to its default error box.
    TApplication::SetReporter({});
    // Puts CollectError back however the test ends, so later tests still collect errors.
    const auto restore = qScopeGuard([] { TApplication::SetReporter(CollectError); });
    QString title, message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    bool seen = false;
    // Looks again on every pass of the event loop until the box is open, however late that is.
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // Stopped first, so the box is handled only once.
      answer.stop();
      seen = true;
      title = box->windowTitle();
      message = box->text();
      icon = box->icon();
      modal = box->isModal();
      // Accepting closes the modal box, letting its nested loop end and the click return.
      box->accept();
    });
    answer.start();
    f.Edit1->setText("abc");
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    // Up to a minute for the box to appear.
    QTRY_VERIFY_WITH_TIMEOUT(seen, 60000);
    QCOMPARE(title, QString("Kelvora"));
    QVERIFY2(message.contains("«abc»"), qPrintable(message));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(modal);
    QVERIFY(f.isVisible());
  }

  void cleanupTestCase() {
    // The window goes first, while the server it was opened against still exists.
    form_.reset();
    server_.reset();
  }
};

KELVORA_WINDOW_TEST_MAIN(Unit1Test)

#include "unit1_test.moc"
