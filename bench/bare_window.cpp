// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for start-up: a plain Qt window with the same twenty widgets,
// captions and places as the program's window, and nothing behind them.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "AudioFormats.h"

namespace {

// Creates a W as a child of `parent` at the given place and size; the parent deletes it with
// itself, so callers may drop the returned pointer.
template <typename W>
W* Make(QWidget* parent, int left, int top, int width, int height, const char* caption = nullptr) {
  auto* w = new W(parent);
  w->setGeometry(left, top, width, height);
  // Checked at compile time: for types without setText, such as QComboBox, this branch drops out
  // and any caption passed is ignored.
  if constexpr (requires { w->setText(QString()); })
    if (caption) w->setText(QString::fromUtf8(caption));
  return w;
}

// Editable box filled with `items` in the given order; an empty list leaves it empty for the
// caller to fill.
QComboBox* Combo(QWidget* parent, int left, int top, int width, int height, std::initializer_list<const char*> items) {
  auto* box = Make<QComboBox>(parent, left, top, width, height);
  box->setEditable(true);
  for (const char* item : items) box->addItem(QString::fromUtf8(item));
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Kelvora");
  window.resize(480, 332);
  Make<QLabel>(&window, 108, 188, 6, 13, "0");
  Make<QLabel>(&window, 276, 16, 5, 16);
  Make<QLabel>(&window, 8, 56, 36, 13, "Слогов");
  Make<QLabel>(&window, 8, 92, 47, 13, "Качество");
  Make<QLabel>(&window, 8, 124, 27, 13, "Темп");
  Make<QPushButton>(&window, 204, 216, 75, 25, "В файл");
  Combo(&window, 20, 216, 177, 21, {"eSpeak NG Russian, male", "eSpeak NG Russian, female"});
  Make<QLineEdit>(&window, 20, 240, 177, 21, "алюмо гидри<д");
  Make<QLineEdit>(&window, 20, 272, 177, 21);
  Make<QRadioButton>(&window, 292, 216, 129, 17, "Выход в динамики");
  Make<QRadioButton>(&window, 292, 240, 149, 17, "Выход в файл  \"test.wav\"");
  Make<QPushButton>(&window, 20, 180, 75, 25, "LoadDic");
  Make<QPushButton>(&window, 8, 12, 75, 25, "Создать");
  Make<QPushButton>(&window, 96, 12, 75, 25, "Сказать");
  Make<QPushButton>(&window, 184, 12, 75, 25, "Показать");
  Make<QLineEdit>(&window, 60, 52, 49, 21, "5");
  // Starts empty, then takes the captions of the first kWindowFormats entries of
  // speech::kAudioFormats, in table order.
  auto* formats = Combo(&window, 60, 88, 97, 21, {});
  for (int i = 0; i < speech::kWindowFormats; ++i) {
    const auto& f = speech::kAudioFormats[static_cast<std::size_t>(i)];
    // Passes the caption's length explicitly, so the text needs no terminating null.
    formats->addItem(QString::fromUtf8(f.caption.data(), static_cast<int>(f.caption.size())));
  }
  Make<QPushButton>(&window, 184, 84, 149, 25, "Пакетная обработка...");
  // Sixteen tempo choices, from 5 down to -10.
  Combo(&window, 60, 120, 49, 21, {"5", "4", "3", "2", "1", "0", "-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9", "-10"});
  Make<QPushButton>(&window, 204, 244, 75, 25, "Произнести");
  window.show();
  // Runs the event loop until the last window closes and returns its exit code.
  return QApplication::exec();
}
