// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: its controls, the start-up and shutdown sequences, and the
// state the handlers share.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BusyWork.h"
#include "SpeechLib_TLB.h"
#include "Text.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Lays the window out, then runs FormCreate; a failure there is reported
  // and the window still comes up.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QPushButton* Button1;
  QComboBox* cbVoicesRu;
  QLineEdit* EditTextRus;
  QLineEdit* EditTextEng;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QLineEdit* Edit1;
  QComboBox* ComboBox1;
  QPushButton* Button2;
  QComboBox* ComboBox2;
  QPushButton* Button7;
  QLabel* lbEscHint;  // shown while work runs beside the window: how to stop it
  std::unique_ptr<SpeechLib::TSpVoice> SpVoiceRu;
  // Built on first use: it costs more than the rest of the window together.
  QFileDialog* OpenDialog1();

  void FormCreate();
  void FormClose();

  void cbVoicesRuChange();
  void ComboBox2Change();
  void Button7Click();  // Pronounce
  void Button5Click();  // Say
  void Button6Click();  // Show

  void Button3Click();  // LoadDic
  void Button4Click();  // Create

  void ComboBox1Change();
  void Button1Click();  // To file
  void Button2Click();  // Batch

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Runs `work` beside the window (BusyWork): Esc stops it, a close request
  // stops it and closes the window afterwards.
  void RunBeside(std::function<void()> work);
  // Loads a voice that needs it on the engine's thread, the title saying so meanwhile.
  void LoadVoiceBeside(const std::string& voiceId);
  void SpeakBeside(const std::string& text);

  void ConnectVoices();
  void SetCaption(QLabel* label, const std::string& text);

  // Each voice entry holds a counted reference to its voice for the life of the window.
  std::vector<SpeechLib::ISpeechObjectToken> voiceEntries_;
  QFileDialog* openDialog_ = nullptr;
  bool outerSizeSet_ = false;
  BusyWork busy_{[this] {
    if (SpVoiceRu) SpVoiceRu->Stop();
  }};
  bool closeAfterWork_ = false;
  int loadingVoices_ = 0;
};

// Shared by the handlers for the life of the process.
extern SpeechLib::ISpeechObjectTokens Voices;
extern SpeechLib::ISpeechObjectToken CurrentVoice;
extern std::unique_ptr<SpeechLib::TSpFileStream> OutFile;
extern std::unique_ptr<text::TStringList> Syllables;
extern std::unique_ptr<text::TStringList> BatchLines;
extern std::string AppDir;
extern std::string DicPath;
extern int SyllableCount;
extern std::string CurrentText;  // what Say speaks and Show displays

extern TForm1* Form1;
