// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object. Errors that escape a handler end up here, and only
// here: every control is bound to its handler through Run, which shows them
// in a message box titled with the application title; the program goes on.

#include <QApplication>
#include <functional>
#include <string>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  using Reporter = std::function<void(const std::string& message)>;
  // Replaces how errors are shown (tests read them instead of a box). An
  // empty reporter brings back the message box.
  static void SetReporter(Reporter reporter);

  // Runs `handler`; an exception escaping it is reported, except
  // kelvora::Stopped, which ends it quietly.
  static void Run(const std::function<void()>& handler);

  static void ShowException(const std::string& message);
};
