// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input through the window's handlers, one table per box or file: each
// row gives the program's result or its clear error, never a crash, nothing
// written outside the working folder, and every WAV left on disk valid.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

#include <filesystem>

#include "Driving.h"
#include "Forms.h"
#include "TempDir.h"
#include "Unit1.h"
#include "Wav.h"
#include "WindowTestMain.h"

namespace fs = std::filesystem;
using testsupport::ReadWav;

namespace {

// Every message the application reports while the reporter is set, in order; init empties it
// before each test function.
std::vector<std::string> g_errors;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// One form lives through every row, so each row must leave the shared state as the next row
// expects.
class BadInputTest : public QObject {
  Q_OBJECT

  testsupport::TempDir root_;
  // Initialized from root_, which is declared first and so constructed first.
  std::string work_ = root_ / "work";
  std::unique_ptr<TForm1> form_;

  // Any WAV in the working folder must parse, even after a refused input.
  void EveryWavIsValid() {
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().extension() == ".wav") QVERIFY2(ReadWav(e.path()).ok, e.path().c_str());
  }

 private slots:
  void initTestCase() {
    // Messages go into g_errors in place of a dialog, so rows can check them without a box
    // blocking the test.
    TApplication::SetReporter([](const std::string& m) { g_errors.push_back(m); });
    fs::create_directory(work_);
    // Files the program names relatively land in work_.
    QDir::setCurrent(Q(work_));
    form_ = std::make_unique<TForm1>();
    form_->show();
    // No audio server runs here: speech goes to files.
    g_errors.clear();
  }

  void init() { g_errors.clear(); }

  void syllableCounts_data() {
    QTest::addColumn<QString>("typed");
    // Otherwise the length of the text produced: "+5" is taken and gives 10 letters, "-2147483648"
    // gives none, and "2147483647" is refused.
    QTest::addColumn<int>("letters");  // -1: refused
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("leading space") << " 5" << -1;
    QTest::newRow("trailing space") << "5 " << -1;
    QTest::newRow("plus") << "+5" << 10;
    QTest::newRow("hex") << "0x10" << -1;
    QTest::newRow("too long for 32 bits") << "99999999999" << -1;
    QTest::newRow("largest int") << "2147483647" << -1;
    QTest::newRow("smallest int") << "-2147483648" << 0;
  }

  void syllableCounts() {
    QFETCH(QString, typed);
    QFETCH(int, letters);
    TForm1& f = *form_;
    f.Edit1->setText(typed);
    // Copied so a refused count can be shown to leave the syllable pool as it was.
    const text::TStringList pool = *Syllables;
    SpeechLib::TSpFileStream sink;
    sink.Open(text::Utf8ToUtf16(work_ + "/create.wav"));
    // Speech goes to create.wav, which must still be a valid WAV after the click.
    f.SpVoiceRu->AudioOutputStream(sink.DefaultInterface());
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    sink.Close();
    if (letters < 0) {
      QCOMPARE(g_errors.size(), std::size_t{1});
      // The one message quotes the typed text in guillemets.
      QVERIFY2(Q(g_errors[0]).contains("«" + typed + "»"), g_errors[0].c_str());
      QCOMPARE(*Syllables, pool);
      QCOMPARE(CurrentText, std::string());
    } else {
      QVERIFY(g_errors.empty());
      QCOMPARE(Q(CurrentText).size(), letters);
      // Any accepted count leaves 50 syllables in the pool.
      QCOMPARE(Syllables->size(), std::size_t{50});
    }
    EveryWavIsValid();
  }

  void rateTexts_data() {
    QTest::addColumn<QString>("text");
    // False rows are text that may still be the start of a number.
    QTest::addColumn<bool>("reported");  // or a number still being typed
    QTest::newRow("empty") << "" << false;
    QTest::newRow("minus") << "-" << false;
    QTest::newRow("plus") << "+" << false;
    QTest::newRow("fraction") << "3.5" << true;
    QTest::newRow("Arabic-Indic one") << "١" << true;
    QTest::newRow("Unicode minus") << "−4" << true;
    QTest::newRow("above 10") << "11" << true;
    QTest::newRow("below -10") << "-11" << true;
    QTest::newRow("two minuses") << "--" << true;
  }

  void rateTexts() {
    QFETCH(QString, text);
    QFETCH(bool, reported);
    TForm1& f = *form_;
    // Index 9 is applied first, which sets a rate of -4; no text, bad or unfinished, may change
    // it.
    f.ComboBox2->setCurrentIndex(9);
    f.ComboBox2Change();
    f.ComboBox2->setEditText(text);
    TApplication::Run([&] { f.ComboBox2Change(); });
    QCOMPARE(g_errors.size(), std::size_t{reported ? 1u : 0u});
    if (reported) QVERIFY2(Q(g_errors[0]).contains(text), g_errors[0].c_str());
    QCOMPARE(f.SpVoiceRu->Rate(), -4L);
  }

  void typedFormatAndVoiceText() {
    TForm1& f = *form_;
    // Text typed into the lists matches no item, so each is reported with an index of (-1).
    testsupport::TypeInto(f.ComboBox1, "x");
    testsupport::TypeInto(f.cbVoicesRu, "y");
    QCOMPARE(g_errors.size(), std::size_t{2});
    QVERIFY(Q(g_errors[0]).contains("(-1)") && Q(g_errors[1]).contains("(-1)"));
    // The format and the voice stay what they were before the typing.
    QCOMPARE(OutFile->Format().Type(), SpeechLib::SAFT16kHz16BitMono);
    QVERIFY(f.SpVoiceRu->Voice() == Voices.Item(1));
  }

  void syllableFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    // How many syllables the file yields: no bytes give 0, and a megabyte with no line break gives
    // 1.
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("binary") << QByteArray("\x01\x02\xFF\xFE\n\x80\x81\r\x7F", 9) << 3;
    QTest::newRow("1 MB on one line") << QByteArray(1 << 20, 'a') << 1;
    QTest::newRow("Windows-1251") << QByteArray("\xE1\xE0\r\n\xE0\xE1\r\n") << 2;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" "ба\nаб\n") << 2;
    QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xFF\xFE\x31\x04\x30\x04\r\0\n\0\x30\x04\x31\x04\r\0\n\0", 18)
                                        << 2;
    // Big-endian UTF-16 whose last line has no line break still gives 2.
    QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF\x04\x31\x04\x30\0\n\x04\x30\x04\x31", 12) << 2;
  }

  void syllableFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    TForm1& f = *form_;
    const std::string dic = AppDir + "slogi.txt";
    // The syllable file is overwritten for the row and put back right after the click, so later
    // rows read the original.
    const std::string before = testsupport::ReadFile(dic);
    testsupport::WriteFile(dic, bytes.toStdString());
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    testsupport::WriteFile(dic, before);
    QVERIFY(g_errors.empty());
    QCOMPARE(SyllableCount, count);
    QCOMPARE(f.Label1->text(), QString::number(count));
    // The Windows-1251 and UTF-16 rows must decode to the same two syllables.
    if (QString(QTest::currentDataTag()).contains(QRegularExpression("1251|UTF-16")))
      QCOMPARE(*Syllables, (text::TStringList{"ба", "аб"}));
  }

  void batchLines_data() {
    QTest::addColumn<QString>("list");  // the list file's own name
    QTest::addColumn<QByteArray>("line");
    // The line's file; "": refused, the batch stops with an error naming line 2
    // as `shown`; "-": skipped, no file.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    const QString txt = "batch.txt";
    // Names that would leave the list's folder or name a folder are refused.
    QTest::newRow("slash") << txt << QByteArray("a/b") << "" << "«a/b»";
    QTest::newRow("parent") << txt << QByteArray("..") << "" << "«..»";
    QTest::newRow("up and out") << txt << QByteArray("../x") << "" << "«../x»";
    QTest::newRow("tilde") << txt << QByteArray("~") << "~.wav" << "";
    // Names past 80 characters are shown cut, with an ellipsis.
    QTest::newRow("300 bytes") << txt << QByteArray(300, 'b') << "" << "«" + QString(80, 'b') + "…»";
    QTest::newRow("1 MB") << txt << QByteArray(1 << 20, 'b') << "" << "«" + QString(80, 'b') + "…»";
    // Control characters are shown as their Unicode control pictures.
    QTest::newRow("control characters") << txt << QByteArray("\x01\x07\x1B") << "" << "«\u2401\u2407\u241B»";
    QTest::newRow("empty") << txt << QByteArray() << "-" << "";
    QTest::newRow("only spaces") << txt << QByteArray("   ") << "-" << "";
    QTest::newRow("spaces and tabs") << txt << QByteArray(" \t \xC2\xA0") << "-" << "";
    // A line that would write the list file itself is refused.
    QTest::newRow("the list itself") << "words.wav" << QByteArray("words") << "" << "«words»";
  }

  void batchLines() {
    QFETCH(QString, list);
    QFETCH(QByteArray, line);
    QFETCH(QString, file);
    QFETCH(QString, shown);
    TForm1& f = *form_;
    // The list lies in a folder of its own; the batch's files land there, and
    // nothing may appear beside that folder.
    const fs::path root(root_.path());
    const fs::path batch = root / "batch";
    // A fresh batch folder per row, so the file counts below start from zero.
    fs::remove_all(batch);
    fs::create_directory(batch);
    const std::string listBytes = "до\n" + line.toStdString() + "\nпосле\n";
    testsupport::WriteFile(batch / list.toStdString(), listBytes);
    const auto before = std::distance(fs::directory_iterator(work_), fs::directory_iterator());
    // Answers the open dialog in advance with the list's path.
    testsupport::AnswerDialog(f, Q(batch / list.toStdString()));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    // Restores the working folder whatever the batch left current.
    QDir::setCurrent(Q(work_));
    // The button is enabled again after the batch, stopped or not.
    QVERIFY(f.Button2->isEnabled());
    QVERIFY(ReadWav(batch / "до.wav").ok);
    if (file.isEmpty()) {
      QCOMPARE(g_errors.size(), std::size_t{1});
      QVERIFY2(Q(g_errors[0]).startsWith("Строка 2 " + shown + " "), g_errors[0].c_str());
      QVERIFY(!fs::exists(batch / "после.wav"));
    } else {
      QVERIFY2(g_errors.empty(), g_errors.empty() ? "" : g_errors[0].c_str());
      if (file != "-") QVERIFY(ReadWav(batch / file.toStdString()).ok);
      QVERIFY(ReadWav(batch / "после.wav").ok);
    }
    QCOMPARE(testsupport::ReadFile(batch / list.toStdString()), listBytes);
    const auto expected = 2 + (file.isEmpty() ? 0 : 1) + (file.isEmpty() || file == "-" ? 0 : 1);
    QCOMPARE(std::distance(fs::directory_iterator(batch), fs::directory_iterator()), expected);
    for (const auto& e : fs::directory_iterator(root))
      QVERIFY2(e.path() == batch || e.path() == work_, e.path().c_str());
    // The working folder gains nothing from a batch run elsewhere.
    QCOMPARE(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), before);
    for (const auto& e : fs::directory_iterator(batch))
      if (e.path().filename() != list.toStdString()) QVERIFY2(ReadWav(e.path()).ok, e.path().c_str());
  }

  // A list that is not a text file is refused at once, before any line.
  void batchListsThatAreNotText_data() {
    QTest::addColumn<QString>("path");  // relative to the test's folder, or absolute
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "pipe.txt" << "именованный канал";
    QTest::newRow("endless device") << "/dev/zero" << "устройство";
    QTest::newRow("zero byte") << "zero.txt" << "нулевой байт";
    QTest::newRow("folder") << "folder.txt" << "папка";
  }

  void batchListsThatAreNotText() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    TForm1& f = *form_;
    const fs::path dir = root_ / "lists";
    fs::remove_all(dir);
    fs::create_directory(dir);
    // The named pipe, the file with a NUL in it, and the folder each look like a .txt list.
    mkfifo((dir / "pipe.txt").c_str(), 0600);
    // 14 bytes, taken by length so the NUL stays in.
    testsupport::WriteFile(dir / "zero.txt", std::string("до\n\0после\n", 14));
    fs::create_directory(dir / "folder.txt");
    *BatchLines = {"прежнее"};
    // As a user would open it there; otherwise the dialog keeps what it last selected.
    f.OpenDialog1()->setDirectory(Q(dir));
    testsupport::AnswerDialog(f, path.startsWith('/') ? path : Q(dir / path.toStdString()));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QDir::setCurrent(Q(work_));
    QVERIFY(f.Button2->isEnabled());
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY2(Q(g_errors[0]).contains(reason), g_errors[0].c_str());
    QCOMPARE(*BatchLines, text::TStringList{"прежнее"});
    // Only the three entries made above remain; nothing was written beside them.
    QCOMPARE(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
  }

  // However long the message, the box and its OK button stay on the screen.
  void aHugeMessageFitsOnTheScreen_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("1 MB word") << QString(1 << 20, 'x');
    QTest::newRow("100,000 lines") << QString("строка\n").repeated(100000);
  }

  void aHugeMessageFitsOnTheScreen() {
    QFETCH(QString, message);
    // With the reporter cleared, ShowException opens a real message box.
    TApplication::SetReporter({});
    QRect boxGeometry, screen;
    QString details;
    QTimer poll;
    // Every 10 ms, looks for the modal box; once it is visible, records its frame and the screen's
    // free area, then closes it so the test goes on.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxGeometry = box->frameGeometry();
      screen = box->screen()->availableGeometry();
      details = box->detailedText();
      box->accept();
    });
    poll.start(10);
    TApplication::ShowException(message.toStdString());
    // Up to 20 seconds for a box holding a megabyte of text to appear.
    QTRY_VERIFY_WITH_TIMEOUT(boxGeometry.isValid(), 20000);
    // The reporter is set back before any check can end the test.
    TApplication::SetReporter([](const std::string& m) { g_errors.push_back(m); });
    // Where it lands is the window manager's business; its size is the box's.
    QVERIFY2(boxGeometry.width() <= screen.width() && boxGeometry.height() <= screen.height(),
             qPrintable(QString("box %1x%2 on a %3x%4 screen")
                            .arg(boxGeometry.width()).arg(boxGeometry.height())
                            .arg(screen.width()).arg(screen.height())));
    // The full message is kept in the details, not cut.
    QCOMPARE(details, message);
  }

  // The form goes before root_ and its folder are destroyed.
  void cleanupTestCase() { form_.reset(); }
};

KELVORA_WINDOW_TEST_MAIN(BadInputTest)

#include "unit1_badinput_test.moc"
