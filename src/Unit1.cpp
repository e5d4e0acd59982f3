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
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

#include "Error.h"
#include "Formats.h"
#include "Forms.h"
#include "Render.h"
#include "Speaking.h"
#include "SyllableFile.h"
#include "TextFile.h"
#include "WordGen.h"

// Every installed voice as ConnectVoices read it; voiceEntries_ holds the same tokens in the order
// of cbVoicesRu's entries.
SpeechLib::ISpeechObjectTokens Voices;
// The loop variable while the voices are listed, then the voice chosen at start-up.
SpeechLib::ISpeechObjectToken CurrentVoice;
// OutFile, Syllables and BatchLines are made in FormCreate and freed in FormClose; the handlers
// dereference them without checks.
std::unique_ptr<SpeechLib::TSpFileStream> OutFile;
std::unique_ptr<text::TStringList> Syllables;
std::unique_ptr<text::TStringList> BatchLines;
// Set by Button3Click: the executable's folder, then the syllable file's path inside it.
std::string AppDir;
std::string DicPath;
// Holds the number of loaded syllables after Button3Click, but the pool size once Button4Click has
// drawn a word.
int SyllableCount = 0;
// The word Say speaks and Button6Click shows; it starts as EditTextRus's text and is replaced by
// each word Button4Click builds.
std::string CurrentText;

// Set only after the constructor has wired every control; the destructor clears it only if it
// still points to that window.
TForm1* Form1 = nullptr;

namespace {

// The window's size with its frame; showEvent takes the frame off once it is known.
constexpr int kOuterWidth = 480;
constexpr int kOuterHeight = 332;
// Button2's first caption, and also the one BatchButtonGuard puts back after a batch that was not
// stopped.
const char* const kBatchCaption = "Пакетная обработка...";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// "MS Sans Serif" where it exists, else a face of the same width class that has Cyrillic.
QFont WindowFont(int pixelSize, bool bold = false) {
  QFont font;
  QStringList families{"MS Sans Serif", "Liberation Sans", "DejaVu Sans"};
  // Faces that are not installed are dropped, so the list names only real ones, in order of
  // preference.
  families.erase(std::remove_if(families.begin(), families.end(),
                                [](const QString& f) { return !QFontDatabase::hasFamily(f); }),
                 families.end());
  // The system's general face goes last, so the list is never empty even when none of the three
  // exists.
  families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  font.setFamilies(families);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

template <typename W>
W* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  // The parent takes ownership, so the form deletes every control made here.
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* box = Make<QComboBox>(parent, name, left, top, width, height);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);  // typed text stays exactly what was typed
  return box;
}

void Bind(QPushButton* button, TForm1* form, void (TForm1::*handler)()) {
  // Through TApplication::Run, a handler's exception becomes a message box, and a stop the user
  // asked for ends silently.
  QObject::connect(button, &QPushButton::clicked, form, [form, handler] { TApplication::Run([=] { (form->*handler)(); }); });
}

// The change handler of an editable list runs on every edit of its text and on
// a choice from the list; once the user types, no entry is selected.
void BindChange(QComboBox* box, TForm1* form, void (TForm1::*handler)()) {
  // textEdited comes only from the user's typing, not from setEditText, so putting the text back
  // below does not fire it again.
  QObject::connect(box->lineEdit(), &QLineEdit::textEdited, form, [=](const QString& typed) {
    {
      // Clearing the index also clears the edit text, so the typed text and cursor are restored
      // with signals blocked; typing '-' at position 0 of '-4' leaves '--4' with the cursor at 1.
      const QSignalBlocker blocker(box);
      // Read before the index is cleared, because resetting the text moves the cursor to the end.
      const int cursor = box->lineEdit()->cursorPosition();
      box->setCurrentIndex(-1);
      box->setEditText(typed);
      box->lineEdit()->setCursorPosition(cursor);
    }
    TApplication::Run([=] { (form->*handler)(); });
  });
  // activated comes from a choice in the list, even of the entry already shown, and not from
  // setCurrentIndex.
  QObject::connect(box, &QComboBox::activated, form,
                   [=](int) { TApplication::Run([=] { (form->*handler)(); }); });
}

// Puts the button back however the batch ends; a stopped batch says where
// it stopped until the next one starts.
class BatchButtonGuard {
 public:
  // The button stays disabled for the whole batch, so no second batch can start inside the first.
  explicit BatchButtonGuard(QPushButton* button) : button_(button) { button_->setEnabled(false); }
  BatchButtonGuard(const BatchButtonGuard&) = delete;
  BatchButtonGuard& operator=(const BatchButtonGuard&) = delete;
  // Runs on every way out of Button2Click, a thrown failure included, putting back either the
  // default caption or the one StoppedAt set.
  ~BatchButtonGuard() {
    button_->setText(caption_);
    button_->setEnabled(true);
  }
  // For example, done 2 of total 10 gives "Остановлено: 2 из 10", shown once the guard ends.
  void StoppedAt(std::size_t done, std::size_t total) {
    caption_ = Q("Остановлено: " + std::to_string(done) + " из " + std::to_string(total));
  }

 private:
  QPushButton* button_;
  QString caption_ = QString::fromUtf8(kBatchCaption);
};

// While work runs: Esc stops it, input is dropped, everything else (painting,
// the close request) goes on as usual.
class BusyFilter : public QObject {
 public:
  // Installed on the application, so it sees the events of every object, not only the form's.
  explicit BusyFilter(std::function<void()> stop) : stop_(std::move(stop)) { qApp->installEventFilter(this); }
  ~BusyFilter() override { qApp->removeEventFilter(this); }
  BusyFilter(const BusyFilter&) = delete;
  BusyFilter& operator=(const BusyFilter&) = delete;

 protected:
  // A key press is always swallowed and Esc also asks the work to stop; the listed input events
  // return true and are dropped, and every other event returns false and is delivered, so a close
  // request still reaches closeEvent.
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) stop_();
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }

 private:
  std::function<void()> stop_;
};

}  // namespace

// Controls exist before their handlers are bound, and FormCreate runs last, once Form1 is set.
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
  // Outer size and place; showEvent later shrinks the inner size by the frame.
  resize(kOuterWidth, kOuterHeight);
  move(414, 183);

  // Label sizes are only a start: SetCaption resizes each label to its text.
  Label1 = Make<QLabel>(this, "Label1", 108, 188, 6, 13);
  Label2 = Make<QLabel>(this, "Label2", 276, 16, 5, 16);
  Label2->setFont(WindowFont(13, true));
  Label3 = Make<QLabel>(this, "Label3", 8, 56, 36, 13);
  Label4 = Make<QLabel>(this, "Label4", 8, 92, 47, 13);
  Label5 = Make<QLabel>(this, "Label5", 8, 124, 27, 13);
  Button1 = Make<QPushButton>(this, "Button1", 204, 216, 75, 25);
  cbVoicesRu = MakeCombo(this, "cbVoicesRu", 20, 216, 177, 21);
  EditTextRus = Make<QLineEdit>(this, "EditTextRus", 20, 240, 177, 21);
  EditTextEng = Make<QLineEdit>(this, "EditTextEng", 20, 272, 177, 21);
  RadioButton1 = Make<QRadioButton>(this, "RadioButton1", 292, 216, 129, 17);
  RadioButton2 = Make<QRadioButton>(this, "RadioButton2", 292, 240, 149, 17);
  Button3 = Make<QPushButton>(this, "Button3", 20, 180, 75, 25);
  Button4 = Make<QPushButton>(this, "Button4", 8, 12, 75, 25);
  Button5 = Make<QPushButton>(this, "Button5", 96, 12, 75, 25);
  Button6 = Make<QPushButton>(this, "Button6", 184, 12, 75, 25);
  Edit1 = Make<QLineEdit>(this, "Edit1", 60, 52, 49, 21);
  ComboBox1 = MakeCombo(this, "ComboBox1", 60, 88, 97, 21);
  Button2 = Make<QPushButton>(this, "Button2", 184, 84, 149, 25);
  ComboBox2 = MakeCombo(this, "ComboBox2", 60, 120, 49, 21);
  Button7 = Make<QPushButton>(this, "Button7", 204, 244, 75, 25);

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
  // Entries follow render::FormatTypes in order, so ComboBox1's index is the one ComboBox1Change
  // hands to render::ApplyFormat.
  for (const auto& f : render::FormatTypes) ComboBox1->addItem(Q(std::string(f.caption)));
  ComboBox1->setCurrentIndex(0);
  Button2->setText(kBatchCaption);
  // Rates run from 5 down to -10, so index 9 is "-4"; setting the index fires neither handler, so
  // FormCreate applies it through ComboBox2Change.
  for (const char* rate : {"5", "4", "3", "2", "1", "0", "-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9", "-10"})
    ComboBox2->addItem(rate);
  ComboBox2->setCurrentIndex(9);
  Button7->setText("Произнести");

  QWidget* tabOrder[] = {Button1, cbVoicesRu, EditTextRus, EditTextEng, RadioButton1,
                         RadioButton2, Button3, Button4, Button5, Button6,
                         Edit1, ComboBox1, Button2, ComboBox2, Button7};
  // Each control follows the one before it, so Tab moves in the array's order.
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
  // Its failure goes through TApplication::Run; as the event loop is not running yet, the message
  // waits until the window is on screen.
  TApplication::Run([this] { FormCreate(); });
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

// The new width is the text's advance plus one pixel, at least 1 for an empty caption; the height
// is kept.
void TForm1::SetCaption(QLabel* label, const std::string& text) {
  label->setText(Q(text));
  // Labels grow to fit their caption, so a long word is never cut off.
  label->resize(std::max(label->fontMetrics().horizontalAdvance(label->text()) + 1, 1), label->height());
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing adjusts, so a window shown again keeps its size.
  if (outerSizeSet_) return;
  outerSizeSet_ = true;
  // The size given is the outer one, frame included.
  const QSize frame = frameGeometry().size() - geometry().size();
  // While the frame is not yet known, one side is zero and the size is left as set.
  if (!frame.isEmpty()) resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The close sequence frees what the work uses: it waits for the work to end.
  if (busy_) {
    closeAfterWork_ = true;
    StopWork();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm1::StopWork() {
  // FormClose may already have freed the engine.
  if (SpVoiceRu) SpVoiceRu->Stop();
}

void TForm1::RunBusy(const std::function<void()>& work) {
  // An earlier stop is cleared so it does not carry into this work.
  SpVoiceRu->ClearStop();
  std::exception_ptr failure;
  std::atomic<bool> finished = false;
  // A local event loop keeps the window painting and hearing a close while the caller waits here.
  QEventLoop loop;
  {
    // Declared before the worker, so it is removed only after the worker is joined: input stays
    // dropped until the work has really ended.
    const BusyFilter filter([this] { StopWork(); });
    busy_ = true;
    // Captures failure, finished and loop by reference, which holds because the thread is joined
    // at the end of this block.
    const std::jthread worker([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      finished = true;
      // The quit is queued to the loop's thread; if the work ends before exec starts, the queued
      // quit still ends the loop.
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The application quitting ends every event loop, this one too: the work
    // is stopped rather than waited for.
    if (!finished) StopWork();
  }
  // Cleared only after the join, so closeEvent never frees what the work still uses.
  busy_ = false;
  // A refused close is queued before any failure is rethrown, so it happens either way.
  if (closeAfterWork_) {
    closeAfterWork_ = false;
    // After the handler has returned, not inside it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
  if (failure) std::rethrow_exception(failure);
}

void TForm1::ConnectVoices() {
  SpVoiceRu->EventInterests(SpeechLib::SVEAllEvents);
  Voices = SpVoiceRu->GetVoices(u"", u"");
  for (long i = 0; i < Voices.Count(); ++i) {
    CurrentVoice = Voices.Item(i);
    cbVoicesRu->addItem(Q(text::Utf16ToUtf8(CurrentVoice.GetDescription(0))));
    // Kept in step with the list entries, so an entry's index names its token.
    voiceEntries_.push_back(CurrentVoice);
  }
  if (voiceEntries_.empty()) {
    // With no voice nothing is selected; FormCreate still finishes start-up before reporting this.
    cbVoicesRu->setCurrentIndex(-1);
    throw kelvora::WorldError("Не установлено ни одного голоса: произносить текст нечем");
  }
  cbVoicesRu->setCurrentIndex(speaking::StartupVoiceIndex(cbVoicesRu->count()));
  CurrentVoice = speaking::TokenAt(voiceEntries_, cbVoicesRu->currentIndex());
  SpVoiceRu->Voice(CurrentVoice);
}

// The lists and stream exist before ComboBox1Change uses OutFile and Button3Click fills Syllables;
// if both the voices and the syllable file fail, one error carries both messages, the voices'
// first, split by a blank line, and if only the voices fail, the file is still loaded.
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
  // Applies the format and rate already selected, since the constructor's setCurrentIndex calls
  // fired no handler.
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

// Reached from closeEvent only when no work is busy, since the work uses these objects.
void TForm1::FormClose() {
  Syllables.reset();
  BatchLines.reset();
  OutFile.reset();
  SpVoiceRu.reset();
}

void TForm1::cbVoicesRuChange() {
  // The entry index is passed as it stands; entries and voiceEntries_ were filled in the same
  // order.
  SpVoiceRu->Voice(speaking::TokenAt(voiceEntries_, cbVoicesRu->currentIndex()));
}

void TForm1::ComboBox2Change() {
  const std::string typed = S(ComboBox2->currentText());
  // A sign alone is a number still being typed: the rate waits for its digits.
  if (typed.empty() || typed == "-" || typed == "+") return;
  speaking::ApplyRateText(*SpVoiceRu, typed);
}

void TForm1::Button7Click() {
  // Copied here so the worker reads a string, not the widget; capturing it by reference holds
  // because RunBusy waits for the work.
  const std::string phrase = S(EditTextRus->text());
  RunBusy([&] { speaking::SpeakText(*SpVoiceRu, phrase); });
}

// Runs on RunBusy's worker thread when called from Button5Click or Button1Click.
void TForm1::Say() { speaking::SpeakText(*SpVoiceRu, CurrentText); }

void TForm1::Button5Click() {
  RunBusy([this] { Say(); });
}

void TForm1::Button6Click() { SetCaption(Label2, CurrentText); }

void TForm1::Button3Click() {
  AppDir = wordgen::ExecutableDir();
  // Looked for beside the executable, not in the working directory that Button2Click changes.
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
  // DrawPool gets the pool size, not the number of syllables loaded.
  SyllableCount = wordgen::kPoolSize;
  wordgen::DrawPool(*Syllables, SyllableCount);
  CurrentText = wordgen::BuildWord(*Syllables, n);
  SpVoiceRu->Volume(100);
  // Speaks the new word at full volume, as the Say button does.
  Button5Click();
}

void TForm1::ComboBox1Change() { render::ApplyFormat(*OutFile, ComboBox1->currentIndex()); }

void TForm1::Button1Click() {
  RunBusy([this] { render::RenderToFile(*OutFile, *SpVoiceRu, render::kSingleFileName, [this] { Say(); }); });
}

QFileDialog* TForm1::OpenDialog1() {
  // Created on first use with the form as parent, then reused for every batch.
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
  // A cancel or no file returns before the guard exists, so the button is left as it is.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString chosen = dialog->selectedFiles().constFirst();
  const QString folder = QFileInfo(chosen).absolutePath();
  // The chosen file's folder becomes the working directory, so test0.wav lands
  // where the user last worked; the batch writes there by explicit path.
  QDir::setCurrent(folder);
  // Made before the list is loaded, so a failed load still restores the button.
  BatchButtonGuard guard(Button2);
  text::LoadFromFile(*BatchLines, S(chosen));
  render::BatchOptions options;
  options.outDir = S(folder);
  options.listFile = S(QFileInfo(chosen).absoluteFilePath());
  // Written by the progress callback on the worker thread, read only after RunBusy has joined it.
  std::size_t started = 0;
  options.progress = [this, &started](std::size_t k, std::size_t n) {
    started = k;
    // Progress runs on the worker, so the caption is set on the window's thread by a queued call.
    QMetaObject::invokeMethod(
        this,
        [this, caption = Q("Обработка: " + std::to_string(k) + " из " + std::to_string(n))] {
          Button2->setText(caption);
          Button2->repaint();  // each line's caption is seen, however fast the lines go
        },
        Qt::QueuedConnection);
  };
  try {
    RunBusy([&] { render::RenderBatch(*BatchLines, *OutFile, *SpVoiceRu, options); });
  } catch (const kelvora::Stopped&) {
    // The line under way when the stop came was not written.
    guard.StoppedAt(started > 0 ? started - 1 : 0, BatchLines->size());
    // Rethrown so TApplication::Run treats it as the user's stop and shows nothing, while the
    // guard shows the stopped caption.
    throw;
  }
}
