/*
 * Show records the box first, then takes its answer from the queue, next from the standing answer,
 * and only without either runs a real modal box.
 */
#include "app/message_boxes.h"

namespace vat7 {

QMessageBox::StandardButton MessageBoxes::Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons) {
  asked_.push_back({icon, title, text});
  if (!answers_.empty()) {
    const QMessageBox::StandardButton answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  if (standing_) return *standing_;
  QMessageBox box(icon, title, text, buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace vat7
