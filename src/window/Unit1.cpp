// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <chrono>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

#include "AudioFormats.h"
#include "Error.h"
#include "Forms.h"
#include "Apart.h"
#include "Lines.h"
#include "PacedCount.h"
#include "Registry.h"
#include "SyllableFile.h"
#include "TextFile.h"
#include "WordGen.h"

SpeechLib::ISpeechObjectTokens Voices;
SpeechLib::ISpeechObjectToken CurrentVoice;
std::unique_ptr<SpeechLib::TSpFileStream> OutFile;
std::unique_ptr<text::TStringList> Syllables;
std::unique_ptr<text::TStringList> BatchLines;
std::string AppDir;
std::string DicPath;
int SyllableCount = 0;
std::string CurrentText;

TForm1* Form1 = nullptr;

namespace {

constexpr int kOuterWidth = 480;
constexpr int kOuterHeight = 332;
const char* const kBatchCaption = "Пакетная обработка...";
const char16_t* const kSingleFileName = u"test0.wav";
const char* const kLoadingTitle = "Kelvora — Загрузка голоса…";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// "MS Sans Serif" where it exists, else a face of the same width class that has Cyrillic.
QFont WindowFont(int pixelSize, bool bold = false) {
  QFont font;
  QStringList families{"MS Sans Serif", "Liberation Sans", "DejaVu Sans"};
  families.erase(std::remove_if(families.begin(), families.end(),
                                [](const QString& f) { return !QFontDatabase::hasFamily(f); }),
                 families.end());
  families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  font.setFamilies(families);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Where each control of a kind goes: the member, its name and its box.
template <typename W>
struct Place {
  W* TForm1::*member;
  const char* name;
  QRect box;
};

template <typename W>
void Make(TForm1* form, std::initializer_list<Place<W>> places) {
  for (const Place<W>& p : places) {
    auto* w = new W(form);
    w->setObjectName(p.name);
    w->setGeometry(p.box);
    if constexpr (std::is_same_v<W, QComboBox>) {
      w->setEditable(true);
      w->setInsertPolicy(QComboBox::NoInsert);
      w->setCompleter(nullptr);  // typed text stays exactly what was typed
    }
    form->*p.member = w;
  }
}

void Bind(QPushButton* button, TForm1* form, void (TForm1::*handler)()) {
  QObject::connect(button, &QPushButton::clicked, form, [form, handler] { TApplication::Run([=] { (form->*handler)(); }); });
}

// The change handler of an editable list runs on every edit of its text and on
// a choice from the list; once the user types, no entry is selected.
void BindChange(QComboBox* box, TForm1* form, void (TForm1::*handler)()) {
  QObject::connect(box->lineEdit(), &QLineEdit::textEdited, form, [=](const QString& typed) {
    {
      const QSignalBlocker blocker(box);
      const int cursor = box->lineEdit()->cursorPosition();
      box->setCurrentIndex(-1);
      box->setEditText(typed);
      box->lineEdit()->setCursorPosition(cursor);
    }
    TApplication::Run([=] { (form->*handler)(); });
  });
  QObject::connect(box, &QComboBox::activated, form,
                   [=](int) { TApplication::Run([=] { (form->*handler)(); }); });
}

// Puts the button back however the batch ends; a stopped batch says where
// it stopped until the next one starts.
class BatchButtonGuard {
 public:
  explicit BatchButtonGuard(QPushButton* button) : button_(button) { button_->setEnabled(false); }
  BatchButtonGuard(const BatchButtonGuard&) = delete;
  BatchButtonGuard& operator=(const BatchButtonGuard&) = delete;
  ~BatchButtonGuard() {
    button_->setText(caption_);
    button_->setEnabled(true);
  }
  void StoppedAt(std::size_t done, std::size_t total) {
    caption_ = Q("Остановлено: " + std::to_string(done) + " из " + std::to_string(total));
  }

 private:
  QPushButton* button_;
  QString caption_ = QString::fromUtf8(kBatchCaption);
};

// The token attached to entry `index` of the voice list; none is there at
// -1, after the user has typed into the box.
const SpeechLib::ISpeechObjectToken& TokenAt(const std::vector<SpeechLib::ISpeechObjectToken>& entries, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
    throw kelvora::InputError(kelvora::Format(
        kelvora::Tr("The voice list index is out of range ({1}): choose a voice from the list"), index));
  return entries[static_cast<std::size_t>(index)];
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  // First, so the engine starts up while the controls are built.
  SpVoiceRu = std::make_unique<SpeechLib::TSpVoice>();
  setObjectName("Form1");
  setWindowTitle("Kelvora");
  setFont(WindowFont(11));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);
  resize(kOuterWidth, kOuterHeight);
  move(414, 183);

  // The tab order below, not the order made, decides where the focus goes.
  Make<QLabel>(this, {{&TForm1::Label1, "Label1", {108, 188, 6, 13}},
                      {&TForm1::Label2, "Label2", {276, 16, 5, 16}},
                      {&TForm1::Label3, "Label3", {8, 56, 36, 13}},
                      {&TForm1::Label4, "Label4", {8, 92, 47, 13}},
                      {&TForm1::Label5, "Label5", {8, 124, 27, 13}}});
  Label2->setFont(WindowFont(13, true));
  Make<QPushButton>(this, {{&TForm1::Button1, "Button1", {204, 216, 75, 25}},
                           {&TForm1::Button3, "Button3", {20, 180, 75, 25}},
                           {&TForm1::Button4, "Button4", {8, 12, 75, 25}},
                           {&TForm1::Button5, "Button5", {96, 12, 75, 25}},
                           {&TForm1::Button6, "Button6", {184, 12, 75, 25}},
                           {&TForm1::Button2, "Button2", {184, 84, 149, 25}},
                           {&TForm1::Button7, "Button7", {204, 244, 75, 25}}});
  Make<QLineEdit>(this, {{&TForm1::EditTextRus, "EditTextRus", {20, 240, 177, 21}},
                         {&TForm1::EditTextEng, "EditTextEng", {20, 272, 177, 21}},
                         {&TForm1::Edit1, "Edit1", {60, 52, 49, 21}}});
  Make<QRadioButton>(this, {{&TForm1::RadioButton1, "RadioButton1", {292, 216, 129, 17}},
                            {&TForm1::RadioButton2, "RadioButton2", {292, 240, 149, 17}}});
  Make<QComboBox>(this, {{&TForm1::cbVoicesRu, "cbVoicesRu", {20, 216, 177, 21}},
                         {&TForm1::ComboBox1, "ComboBox1", {60, 88, 97, 21}},
                         {&TForm1::ComboBox2, "ComboBox2", {60, 120, 49, 21}}});

  SetCaption(Label1, "0");
  SetCaption(Label3, "Слогов");
  SetCaption(Label4, "Качество");
  SetCaption(Label5, "Темп");
  Button1->setText("В файл");
  EditTextRus->setMaxLength(std::numeric_limits<int>::max());  // a pasted text is never cut
  EditTextRus->setText("алюмо гидри<д");
  RadioButton1->setText("Выход в динамики");
  RadioButton1->setChecked(true);
  RadioButton2->setText("Выход в файл  \"test.wav\"");
  Button3->setText("LoadDic");
  Button4->setText("Создать");
  Button5->setText("Сказать");
  Button6->setText("Показать");
  Edit1->setText("5");
  for (int i = 0; i < speech::kWindowFormats; ++i) ComboBox1->addItem(Q(std::string(speech::FormatAt(i).caption)));
  ComboBox1->setCurrentIndex(0);
  Button2->setText(kBatchCaption);
  for (const char* rate : {"5", "4", "3", "2", "1", "0", "-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9", "-10"})
    ComboBox2->addItem(rate);
  ComboBox2->setCurrentIndex(9);
  Button7->setText("Произнести");
  // Under the batch button, in the window's empty middle: where the eye is
  // whichever button started the work.
  Make<QLabel>(this, {{&TForm1::lbEscHint, "lbEscHint", {184, 124, 1, 13}}});
  SetCaption(lbEscHint, "Esc — остановить");
  lbEscHint->hide();

  QWidget* tabOrder[] = {Button1, cbVoicesRu, EditTextRus, EditTextEng, RadioButton1,
                         RadioButton2, Button3, Button4, Button5, Button6,
                         Edit1, ComboBox1, Button2, ComboBox2, Button7};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  Bind(Button1, this, &TForm1::Button1Click);
  BindChange(cbVoicesRu, this, &TForm1::cbVoicesRuChange);
  Bind(Button3, this, &TForm1::Button3Click);
  Bind(Button4, this, &TForm1::Button4Click);
  Bind(Button5, this, &TForm1::Button5Click);
  Bind(Button6, this, &TForm1::Button6Click);
  BindChange(ComboBox1, this, &TForm1::ComboBox1Change);
  Bind(Button2, this, &TForm1::Button2Click);
  BindChange(ComboBox2, this, &TForm1::ComboBox2Change);
  Bind(Button7, this, &TForm1::Button7Click);

  Form1 = this;
  TApplication::Run([this] { FormCreate(); });
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::SetCaption(QLabel* label, const std::string& text) {
  label->setText(Q(text));
  // Labels grow to fit their caption, so a long word is never cut off.
  label->resize(std::max(label->fontMetrics().horizontalAdvance(label->text()) + 1, 1), label->height());
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (outerSizeSet_) return;
  outerSizeSet_ = true;
  // The size given is the outer one, frame included.
  const QSize frame = frameGeometry().size() - geometry().size();
  if (!frame.isEmpty()) resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The close sequence frees what the work uses: it waits for the work to end.
  if (busy_.Busy()) {
    closeAfterWork_ = true;
    busy_.Stop();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm1::RunBeside(std::function<void()> work) {
  SpVoiceRu->ClearStop();
  lbEscHint->show();
  const QScopeGuard hideHint([this] { lbEscHint->hide(); });
  const auto closeIfAsked = [this] {
    if (!closeAfterWork_) return;
    closeAfterWork_ = false;
    // After the handler has returned, not inside it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  };
  try {
    busy_.Run(std::move(work));
  } catch (...) {
    closeIfAsked();
    throw;
  }
  closeIfAsked();
}

void TForm1::SpeakBeside(const std::string& text) {
  RunBeside([voice = SpVoiceRu.get(), text] { voice->Speak(text::Utf8ToUtf16(text)); });
}

void TForm1::ConnectVoices() {
  Voices = SpVoiceRu->GetVoices();
  for (long i = 0; i < Voices.Count(); ++i) {
    CurrentVoice = Voices.Item(i);
    cbVoicesRu->addItem(Q(text::Utf16ToUtf8(CurrentVoice.GetDescription())));
    voiceEntries_.push_back(CurrentVoice);
  }
  if (voiceEntries_.empty()) {
    cbVoicesRu->setCurrentIndex(-1);
    throw kelvora::WorldError(kelvora::Tr("No voice is installed: there is nothing to speak the text with"));
  }
  cbVoicesRu->setCurrentIndex(
      static_cast<int>(std::min<std::size_t>(engines::Registry::kStartupVoice, voiceEntries_.size() - 1)));
  CurrentVoice = TokenAt(voiceEntries_, cbVoicesRu->currentIndex());
  SpVoiceRu->Voice(CurrentVoice);
}

void TForm1::FormCreate() {
  // Without speech the rest of the window still has to work, so a failure
  // to reach the voices is reported only after start-up is done.
  std::exception_ptr voiceFailure;
  try {
    ConnectVoices();
  } catch (const std::exception&) {
    voiceFailure = std::current_exception();
  }
  BatchLines = std::make_unique<text::TStringList>();
  Syllables = std::make_unique<text::TStringList>();
  CurrentText = S(EditTextRus->text());
  OutFile = std::make_unique<SpeechLib::TSpFileStream>();
  ComboBox1Change();
  ComboBox2Change();
  if (!voiceFailure) {
    Button3Click();
    return;
  }
  try {
    Button3Click();
  } catch (const std::exception& later) {
    try {
      std::rethrow_exception(voiceFailure);
    } catch (const std::exception& first) {
      throw kelvora::WorldError(std::string(first.what()) + "\n\n" + later.what());
    }
  }
  std::rethrow_exception(voiceFailure);
}

void TForm1::FormClose() {
  Syllables.reset();
  BatchLines.reset();
  OutFile.reset();
  SpVoiceRu.reset();
}

void TForm1::cbVoicesRuChange() {
  SpVoiceRu->Voice(TokenAt(voiceEntries_, cbVoicesRu->currentIndex()));
  LoadVoiceBeside(SpVoiceRu->Voice().Id());
}

void TForm1::LoadVoiceBeside(const std::string& voiceId) {
  engines::Engine& engine = engines::Registry::Get().EngineOf(voiceId);
  if (engine.Prepared(voiceId)) return;
  // A recorded voice takes seconds to load: on the engine's own thread,
  // the window free meanwhile and saying why speaking may wait.
  ++loadingVoices_;
  setWindowTitle(kLoadingTitle);
  std::thread([&engine, voiceId, form = QPointer<TForm1>(this)] {
    std::string failure;
    try {
      engine.Prepare(voiceId);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    QMetaObject::invokeMethod(qApp, [form, failure] {
      if (form && --form->loadingVoices_ == 0) form->setWindowTitle("Kelvora");
      if (!failure.empty()) TApplication::ShowException(failure);
    }, Qt::QueuedConnection);
  }).detach();
}

void TForm1::ComboBox2Change() {
  const std::string typed = S(ComboBox2->currentText());
  // A sign alone is a number still being typed: the rate waits for its digits.
  if (typed.empty() || typed == "-" || typed == "+") return;
  SpVoiceRu->Rate(static_cast<long>(text::ParseInteger(typed, INT32_MIN, INT32_MAX)));
}

void TForm1::Button7Click() {
  const std::string phrase = S(EditTextRus->text());
  SpeakBeside(phrase);
}

void TForm1::Button5Click() {
  SpeakBeside(CurrentText);
}

void TForm1::Button6Click() { SetCaption(Label2, CurrentText); }

void TForm1::Button3Click() {
  AppDir = wordgen::ExecutableDir();
  DicPath = AppDir + wordgen::kSyllableFileName;
  text::LoadFromFile(*Syllables, DicPath);
  SyllableCount = static_cast<int>(Syllables->size());
  SetCaption(Label1, std::to_string(SyllableCount));
  wordgen::Randomize();
}

void TForm1::Button4Click() {
  wordgen::Randomize();
  SetCaption(Label2, "");
  Label2->repaint();  // on screen now, with no other event let in before the word is made
  CurrentText.clear();
  const int n = wordgen::ParseSyllableCount(S(Edit1->text()));
  SyllableCount = wordgen::kPoolSize;
  wordgen::DrawPool(*Syllables, SyllableCount);
  CurrentText = wordgen::BuildWord(*Syllables, n);
  SpVoiceRu->Volume(100);
  Button5Click();
}

void TForm1::ComboBox1Change() { OutFile->Format().Type(speech::FormatAt(ComboBox1->currentIndex()).code); }

void TForm1::Button1Click() {
  render::FileSettings settings;
  settings.format = OutFile->DefaultInterface()->AudioFormat();
  RunBeside([text = CurrentText, path = text::Utf16ToUtf8(kSingleFileName), speech = SpVoiceRu->Settings(), settings,
             stop = &SpVoiceRu->StopFlag()] { batch::RenderFileApart(text, path, speech, settings, *stop); });
}

QFileDialog* TForm1::OpenDialog1() {
  if (!openDialog_) {
    openDialog_ = new QFileDialog(this);
    openDialog_->setObjectName("OpenDialog1");
    openDialog_->setFileMode(QFileDialog::ExistingFile);
    openDialog_->setNameFilter("Текстовые файлы (*.txt)");
  }
  return openDialog_;
}

void TForm1::Button2Click() {
  QFileDialog* dialog = OpenDialog1();
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString chosen = dialog->selectedFiles().constFirst();
  const QString folder = QFileInfo(chosen).absolutePath();
  // The chosen file's folder becomes the working directory, so test0.wav lands
  // where the user last worked; the batch writes there by explicit path.
  QDir::setCurrent(folder);
  BatchButtonGuard guard(Button2);
  text::LoadFromFile(*BatchLines, S(chosen));
  batch::LinesOptions options;
  options.outDir = S(folder);
  options.listFile = S(QFileInfo(chosen).absoluteFilePath());
  const std::size_t total = BatchLines->size();
  // Painted per line, the count kept the window's thread (the one that
  // notices Esc and a close) busy hundreds of times a second and slowed
  // the batch; 20 a second is as many as the eye follows.
  PacedCount started(std::chrono::milliseconds(50), [this, total](std::size_t k) {
    Button2->setText(Q("Обработка: " + std::to_string(k) + " из " + std::to_string(total)));
    Button2->repaint();  // on screen now, even for the last line of a batch that ends at once
  });
  options.progress = [&started](std::size_t k, std::size_t) { started.Report(k); };
  render::FileSettings settings;
  settings.format = OutFile->DefaultInterface()->AudioFormat();
  try {
    RunBeside([lines = *BatchLines, speech = SpVoiceRu->Settings(), settings, options,
               stop = &SpVoiceRu->StopFlag()] { batch::RenderLinesApart(lines, speech, settings, options, *stop); });
  } catch (const kelvora::Stopped&) {
    // The line under way when the stop came was not written.
    guard.StoppedAt(started.Last() > 0 ? started.Last() - 1 : 0, total);
    throw;
  }
  started.Flush();
}
