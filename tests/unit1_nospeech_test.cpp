// SPDX-License-Identifier: GPL-3.0-or-later
// The window without speech: no engine data at all, then an engine with no
// voices. Start-up reports once, and everything that needs no speech works.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <filesystem>

#include "Forms.h"
#include "TempDir.h"
#include "Unit1.h"
#include "WindowTestMain.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_errors;

}  // namespace

class NoSpeechTest : public QObject {
  Q_OBJECT

  testsupport::TempDir data_;
  fs::path installedData_;

  // Points the engine at a data folder holding the real data but `copied` of it.
  void UseEngineData(const std::string& name, const std::vector<std::string>& copied) {
    const fs::path dir = fs::path(data_.path()) / name / "espeak-ng-data";
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(installedData_))
      if (std::count(copied.begin(), copied.end(), e.path().filename()))
        fs::create_symlink(e.path(), dir / e.path().filename());
    setenv("ESPEAK_DATA_PATH", (fs::path(data_.path()) / name).c_str(), 1);
    // Nor Festival's voice.
    setenv("KELVORA_FESTIVAL_VOICES", data_.path().c_str(), 1);
  }

  void WindowWorksWithoutSpeech(const QString& startUpError) {
    g_errors.clear();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(g_errors.size(), std::size_t{1});
    QVERIFY2(QString::fromStdString(g_errors[0]).contains(startUpError), g_errors[0].c_str());
    QCOMPARE(form.cbVoicesRu->count(), 0);
    QCOMPARE(form.Label1->text(), QString("484"));
    QCOMPARE(CurrentText, std::string("алюмо гидри<д"));

    // Choosing a format and LoadDic need no speech.
    form.ComboBox1->setCurrentIndex(3);
    emit form.ComboBox1->activated(3);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{1});
    QCOMPARE(OutFile->Format().Type(), SpeechLib::SAFT12kHz8BitMono);

    // Create builds its word, then cannot speak it.
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QCOMPARE(g_errors.size(), std::size_t{2});
    QCOMPARE(QString::fromStdString(CurrentText).size(), 10);
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    QCOMPARE(form.Label2->text(), QString::fromStdString(CurrentText));

    for (QPushButton* speaks : {form.Button5, form.Button7, form.Button1}) {
      QTest::mouseClick(speaks, Qt::LeftButton);
      QVERIFY(!g_errors.back().empty());
    }
    QCOMPARE(g_errors.size(), std::size_t{5});
    QVERIFY(form.isVisible());
    form.close();
  }

 private slots:
  void initTestCase() {
    TApplication::SetReporter([](const std::string& m) { g_errors.push_back(m); });
    // Asked of the library before any test moves ESPEAK_DATA_PATH, so it is
    // wherever this system's eSpeak NG keeps its data.
    espeak_ng_InitializePath(nullptr);
    const char* data = nullptr;
    espeak_Info(&data);
    installedData_ = data ? data : "";
    QVERIFY2(fs::exists(installedData_ / "phontab"), installedData_.c_str());
  }

  void noEngineData() {
    UseEngineData("none", {});
    WindowWorksWithoutSpeech("eSpeak NG");
  }

  void engineWithoutVoices() {
    UseEngineData("novoices", {"phontab", "phonindex", "phondata", "intonations", "ru_dict"});
    WindowWorksWithoutSpeech("ни одного голоса");
  }
};

KELVORA_WINDOW_TEST_MAIN(NoSpeechTest)

#include "unit1_nospeech_test.moc"
