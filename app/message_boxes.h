#pragma once
// The window's one way to show a message box. A test answers boxes in advance: a box
// that finds an answer waiting is recorded and given that answer without being shown.

#include <QMessageBox>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

namespace vat7 {

class MessageBoxes {
 public:
  struct Shown {
    QMessageBox::Icon icon;
    QString title;
    QString text;
  };

  QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                   const QString& text,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);

  // The answer to the next box.
  void Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
  // The answer to every box after the queued ones.
  void AnswerEvery(QMessageBox::StandardButton button) { standing_ = button; }
  // Every box asked for so far, oldest first.
  const std::vector<Shown>& Asked() const { return asked_; }

 private:
  std::deque<QMessageBox::StandardButton> answers_;
  std::optional<QMessageBox::StandardButton> standing_;
  std::vector<Shown> asked_;
};

}  // namespace vat7
