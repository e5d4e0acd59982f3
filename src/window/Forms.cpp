// SPDX-License-Identifier: GPL-3.0-or-later
#include "Forms.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <exception>

#include "Apart.h"
#include "Error.h"

namespace {

TApplication::Reporter& CurrentReporter() {
  static TApplication::Reporter reporter;
  return reporter;
}

// A message box grows with its text and cannot scroll, so a long message
// would push its own OK button off the screen. The box shows a bounded part,
// long words broken; the whole message goes into its details, which scroll.
constexpr qsizetype kBoxWordChars = 60;
constexpr qsizetype kBoxChars = 1500;
constexpr qsizetype kBoxLines = 20;

QString BoundedForBox(const QString& message) {
  QString shown;
  qsizetype word = 0, lines = 0;
  for (const QChar c : message) {
    if ((shown.size() >= kBoxChars || lines >= kBoxLines) && !c.isLowSurrogate()) return shown + QChar(0x2026);
    if (c == u'\n') {
      ++lines;
      word = 0;
    } else if (c.isSpace()) {
      word = 0;
    } else if (++word > kBoxWordChars && !c.isLowSurrogate()) {
      shown += u'\n';
      ++lines;
      word = 1;
    }
    shown += c;
  }
  return shown;
}

}  // namespace

namespace {

// Before QApplication starts its threads: the process that writes the
// window's files is forked from this one while it is single-threaded and
// has spoken nothing, and it speaks the user's language.
int& BeforeQt(int& argc) {
  kelvora::UseUserLanguage();
  batch::StartApart();
  return argc;
}

}  // namespace

// QApplication has set the whole locale from the environment; numbers go back to C.
TApplication::TApplication(int& argc, char** argv) : QApplication(BeforeQt(argc), argv) {
  kelvora::UseUserLanguage();
}

void TApplication::SetReporter(Reporter reporter) { CurrentReporter() = std::move(reporter); }

void TApplication::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const kelvora::Stopped&) {
    // The user asked for it: nothing to report.
  } catch (const std::exception& e) {
    ShowException(e.what());
  }
}

void TApplication::ShowException(const std::string& message) {
  if (CurrentReporter()) {
    CurrentReporter()(message);
    return;
  }
  const auto show = [text = QString::fromStdString(message)] {
    QWidget* over = activeWindow();
    for (QWidget* w : topLevelWidgets())
      if (!over && w->isVisible()) over = w;
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), BoundedForBox(text), QMessageBox::Ok, over);
    box.setTextFormat(Qt::PlainText);  // a quoted line may look like markup
    if (box.text() != text) box.setDetailedText(text);
    box.exec();
  };
  // A failure while the window is being made is shown once it is on screen, over it.
  if (QThread::currentThread()->loopLevel() == 0)
    QTimer::singleShot(0, qApp, show);
  else
    show();
}
