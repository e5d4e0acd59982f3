#include "Forms.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <exception>

#include "Error.h"

namespace {

TApplication::Reporter& CurrentReporter() {
  static TApplication::Reporter reporter;
  return reporter;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), text, QMessageBox::Ok, over);
    box.exec();
  };
  // A failure while the window is being made is shown once it is on screen, over it.
  if (QThread::currentThread()->loopLevel() == 0)
    QTimer::singleShot(0, qApp, show);
  else
    show();
}
