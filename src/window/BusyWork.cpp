// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusyWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QWidget>
#include <atomic>
#include <cassert>
#include <exception>
#include <thread>

namespace {

// While work runs: Esc stops it, input is dropped, everything else (painting,
// the close request) goes on as usual.
class BusyFilter : public QObject {
 public:
  explicit BusyFilter(const BusyWork& work) : work_(work) { qApp->installEventFilter(this); }
  ~BusyFilter() override { qApp->removeEventFilter(this); }
  BusyFilter(const BusyFilter&) = delete;
  BusyFilter& operator=(const BusyFilter&) = delete;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) work_.Stop();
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
  const BusyWork& work_;
};

}  // namespace

void BusyWork::Run(std::function<void()> work) {
  assert(!busy_ && "work runs one at a time");
  // The busy cursor, not the wait cursor: the window still paints and Esc
  // still stops the work.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const QScopeGuard restoreCursor([] { QApplication::restoreOverrideCursor(); });
  std::exception_ptr failure;
  std::atomic<bool> finished = false;
  QEventLoop loop;
  // A drop-down list still open (the file dialog's completions, when it was
  // answered with Return) holds the pointer and the keyboard: a window
  // manager's close button and Alt+F4 would not reach the window until the
  // work ends, and the click that shuts the list would be dropped.
  while (QWidget* popup = QApplication::activePopupWidget())
    if (!popup->close()) break;
  {
    const BusyFilter filter(*this);
    busy_ = true;
    const std::jthread worker([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      finished = true;
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The application quitting ends every event loop, this one too: the work
    // is stopped rather than waited for.
    if (!finished) Stop();
  }
  busy_ = false;
  if (failure) std::rethrow_exception(failure);
}
