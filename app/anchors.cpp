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
  for (Control& c : controls_) {
    // A control that code has placed since keeps the distances of its new place.
    if (c.widget->geometry() != c.applied) c.nominal = c.widget->geometry();
    QRect& r = c.nominal;
    if ((c.edges & kAnchorLeft) && (c.edges & kAnchorRight)) {
      r.setWidth(r.width() + dx);
    } else if (c.edges & kAnchorRight) {
      r.moveLeft(r.left() + dx);
    }
    if ((c.edges & kAnchorTop) && (c.edges & kAnchorBottom)) {
      r.setHeight(r.height() + dy);
    } else if (c.edges & kAnchorBottom) {
      r.moveTop(r.top() + dy);
    }
    c.widget->setGeometry(r);
    c.applied = c.widget->geometry();
  }
}

}  // namespace vat7
