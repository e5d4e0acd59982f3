#include "Forms.h"

#include <QMessageBox>
#include <exception>

namespace {

TApplication::Reporter& CurrentReporter() {
  static TApplication::Reporter reporter;
  return reporter;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Run([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void TApplication::SetReporter(Reporter reporter) { CurrentReporter() = std::move(reporter); }

void TApplication::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(e.what());
  }
}

void TApplication::ShowException(const std::string& message) {
  if (CurrentReporter()) {
    CurrentReporter()(message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, applicationDisplayName(), QString::fromStdString(message),
                  QMessageBox::Ok, activeWindow());
  box.exec();
}
