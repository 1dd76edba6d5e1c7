#include "app/anchors.h"

#include <QEvent>
#include <QWidget>

namespace vat7 {

Anchors::Anchors(QWidget* parent, QSize layoutSize) : QObject(parent), parent_(parent), last_(layoutSize) {
  parent_->installEventFilter(this);
}

void Anchors::Add(QWidget* control, unsigned edges) {
  controls_.push_back({control, edges, control->geometry(), control->geometry()});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
  // Qt delivers the resize of a hidden widget once, when it is shown; the distances are
  // kept from the last size followed, so a late event still moves everything right.
  if (watched == parent_ && event->type() == QEvent::Resize) Follow(parent_->size());
  return false;
}

void Anchors::Follow(QSize size) {
  const int dx = size.width() - last_.width();
  const int dy = size.height() - last_.height();
  last_ = size;
  if (dx == 0 && dy == 0) return;
  for (Control& control : controls_) {
    // A control that code has placed since keeps the distances of its new place.
    if (control.widget->geometry() != control.applied) control.nominal = control.widget->geometry();
    QRect& place = control.nominal;
    if ((control.edges & kAnchorLeft) && (control.edges & kAnchorRight)) {
      place.setWidth(place.width() + dx);
    } else if (control.edges & kAnchorRight) {
      place.moveLeft(place.left() + dx);
    }
    if ((control.edges & kAnchorTop) && (control.edges & kAnchorBottom)) {
      place.setHeight(place.height() + dy);
    } else if (control.edges & kAnchorBottom) {
      place.moveTop(place.top() + dy);
    }
    control.widget->setGeometry(place);
    control.applied = control.widget->geometry();
  }
}

}  // namespace vat7
