#pragma once
// Anchors: a control keeps its distances to the chosen edges of its parent when the
// parent is resized; anchored to both left and right (or top and bottom) it stretches.
// Distances are those in force before each resize, so a control placed anew by code
// keeps its new distances from then on.

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace vat7 {

enum AnchorEdge : unsigned { kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8 };

class Anchors : public QObject {
  Q_OBJECT

 public:
  // Follows the resizes of parent; the controls' positions refer to parent at layoutSize.
  Anchors(QWidget* parent, QSize layoutSize);

  void Add(QWidget* control, unsigned edges);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QSize size);

  struct Control {
    QWidget* widget;
    unsigned edges;
    // The geometry the anchors give, which may be narrower than nothing while the
    // parent is small; Qt keeps sizes at zero or more, so the widget's own geometry
    // cannot carry it.
    QRect nominal;
    QRect applied;  // the widget's geometry after the last move here
  };

  QWidget* parent_;
  QSize last_;
  std::vector<Control> controls_;
};

}  // namespace vat7
