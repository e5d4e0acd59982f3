// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Driving the window's controls the way a user does.

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PulseServer.h"
#include "ShortWords.h"
#include "Unit1.h"
#include "WordGen.h"

namespace testsupport {

// Types into an editable box: the old text selected, then keystroke by keystroke.
inline void TypeInto(QComboBox* box, const QString& text) {
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), text);
}

// Picks an entry from the list as the drop-down does.
inline void Choose(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// Answers the next open dialog of `form` with `path` (cancels on empty);
// `beforeAccept` runs between typing the name and pressing Open.
inline void AnswerDialog(TForm1& form, const QString& path, std::function<void()> beforeAccept = {}) {
  QTimer::singleShot(0, &form, [&form, path, beforeAccept] {
    if (path.isEmpty()) {
      form.OpenDialog1()->reject();
      return;
    }
    // What a user types into the name box; the dialog's own model loads folders lazily.
    // A row still selected from an earlier answer would win over the typed name.
    for (auto* view : form.OpenDialog1()->findChildren<QAbstractItemView*>()) view->clearSelection();
    auto* name = form.OpenDialog1()->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name);
    name->setText(path);
    if (beforeAccept) beforeAccept();
    static_cast<QDialog*>(form.OpenDialog1())->done(QDialog::Accepted);
  });
}

// A new window on screen over a freshly started audio server, with `folder`
// as the working directory and `errors` (what the reporter collects) emptied
// first. Returns what went wrong, empty when nothing did.
inline std::string OpenWindow(PulseServer& server, const std::string& folder, std::unique_ptr<TForm1>& form,
                              std::vector<std::string>& errors) {
  try {
    server.Start();
  } catch (const std::exception& e) {
    return e.what();
  }
  errors.clear();
  QDir::setCurrent(QString::fromStdString(folder));
  form = std::make_unique<TForm1>();
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) return "the window was never exposed";
  return errors.empty() ? std::string() : errors.front();
}

// Records what a label or button showed each time it was painted.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
  ~PaintLog() override { watched_->removeEventFilter(this); }
  const QStringList& Shown() const { return shown_; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) shown_ << watched_->property("text").toString();
    return false;
  }

 private:
  QWidget* watched_;
  QStringList shown_;
};

}  // namespace testsupport
