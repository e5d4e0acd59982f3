// Bad input through the window's handlers, one table per box or file: each
// row gives the program's result or its clear error, never a crash, nothing
// written outside the working folder, and every WAV left on disk valid.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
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

std::vector<std::string> g_errors;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class BadInputTest : public QObject {
  Q_OBJECT

  testsupport::TempDir root_;
  std::string work_ = root_ / "work";
  std::unique_ptr<TForm1> form_;

  void EveryWavIsValid() {
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().extension() == ".wav") QVERIFY2(ReadWav(e.path()).ok, e.path().c_str());
  }

 private slots:
  void initTestCase() {
    TApplication::SetReporter([](const std::string& m) { g_errors.push_back(m); });
    fs::create_directory(work_);
    QDir::setCurrent(Q(work_));
    form_ = std::make_unique<TForm1>();
    form_->show();
    // No audio server runs here: speech goes to files.
    g_errors.clear();
  }

  void init() { g_errors.clear(); }

  void syllableCounts_data() {
    QTest::addColumn<QString>("typed");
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
    const text::TStringList pool = *Syllables;
    SpeechLib::TSpFileStream sink;
    sink.Open(text::Utf8ToUtf16(work_ + "/create.wav"));
    f.SpVoiceRu->AudioOutputStream(sink.DefaultInterface());
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    sink.Close();
    if (letters < 0) {
      QCOMPARE(g_errors.size(), std::size_t{1});
      QVERIFY2(Q(g_errors[0]).contains("«" + typed + "»"), g_errors[0].c_str());
      QCOMPARE(*Syllables, pool);
      QCOMPARE(CurrentText, std::string());
    } else {
      QVERIFY(g_errors.empty());
      QCOMPARE(Q(CurrentText).size(), letters);
      QCOMPARE(Syllables->size(), std::size_t{50});
    }
    EveryWavIsValid();
  }

  void rateTexts_data() {
    QTest::addColumn<QString>("text");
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
    testsupport::TypeInto(f.ComboBox1, "x");
    testsupport::TypeInto(f.cbVoicesRu, "y");
    QCOMPARE(g_errors.size(), std::size_t{2});
    QVERIFY(Q(g_errors[0]).contains("(-1)") && Q(g_errors[1]).contains("(-1)"));
    QCOMPARE(OutFile->Format().Type(), SpeechLib::SAFT16kHz16BitMono);
    QVERIFY(f.SpVoiceRu->Voice() == Voices.Item(1));
  }

  void syllableFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("binary") << QByteArray("\x01\x02\xFF\xFE\n\x80\x81\r\x7F", 9) << 3;
    QTest::newRow("1 MB on one line") << QByteArray(1 << 20, 'a') << 1;
    QTest::newRow("Windows-1251") << QByteArray("\xE1\xE0\r\n\xE0\xE1\r\n") << 2;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" "ба\nаб\n") << 2;
  }

  void syllableFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    TForm1& f = *form_;
    const std::string dic = AppDir + "slogi.txt";
    const std::string original = testsupport::ReadFile(dic);
    testsupport::WriteFile(dic, bytes.toStdString());
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    testsupport::WriteFile(dic, original);
    QVERIFY(g_errors.empty());
    QCOMPARE(SyllableCount, count);
    QCOMPARE(f.Label1->text(), QString::number(count));
    if (QTest::currentDataTag() == QString("Windows-1251")) QCOMPARE(*Syllables, (text::TStringList{"ба", "аб"}));
  }

  void batchLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("file");  // empty: the batch stops with an error naming the line
    QTest::newRow("slash") << QByteArray("a/b") << "";
    QTest::newRow("parent") << QByteArray("..") << "";
    QTest::newRow("up and out") << QByteArray("../x") << "";
    QTest::newRow("tilde") << QByteArray("~") << "~.wav";
    QTest::newRow("300 bytes") << QByteArray(300, 'b') << "";
    QTest::newRow("control characters") << QByteArray("\x01\x07\x1B") << "\x01\x07\x1B.wav";
    QTest::newRow("only spaces") << QByteArray("   ") << "   .wav";
  }

  void batchLines() {
    QFETCH(QByteArray, line);
    QFETCH(QString, file);
    TForm1& f = *form_;
    // The list lies in a folder of its own; the batch's files land there, and
    // nothing may appear beside that folder.
    const fs::path root(root_.path());
    const fs::path batch = root / "batch";
    fs::remove_all(batch);
    fs::create_directory(batch);
    testsupport::WriteFile(batch / "batch.txt", "до\n" + line.toStdString() + "\nпосле\n");
    const auto before = std::distance(fs::directory_iterator(work_), fs::directory_iterator());
    testsupport::AnswerDialog(f, Q(batch / "batch.txt"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QDir::setCurrent(Q(work_));
    QVERIFY(f.Button2->isEnabled());
    QVERIFY(ReadWav(batch / "до.wav").ok);
    if (file.isEmpty()) {
      QCOMPARE(g_errors.size(), std::size_t{1});
      // A long line is quoted only in part.
      QVERIFY2(Q(g_errors[0]).contains(Q(line.left(80).toStdString())), g_errors[0].c_str());
      QVERIFY(!fs::exists(batch / "после.wav"));
    } else {
      QVERIFY(g_errors.empty());
      QVERIFY(ReadWav(batch / file.toStdString()).ok);
      QVERIFY(ReadWav(batch / "после.wav").ok);
    }
    for (const auto& e : fs::directory_iterator(root))
      QVERIFY2(e.path() == batch || e.path() == work_, e.path().c_str());
    QCOMPARE(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), before);
    for (const auto& e : fs::directory_iterator(batch))
      if (e.path().filename() != "batch.txt") QVERIFY2(ReadWav(e.path()).ok, e.path().c_str());
  }

  void cleanupTestCase() { form_.reset(); }
};

KELVORA_WINDOW_TEST_MAIN(BadInputTest)

#include "unit1_badinput_test.moc"
