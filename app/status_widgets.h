#pragma once
// The status line and the history of the window: the panel PS and the list Hist.

#include "common/status.h"

class QLabel;
class QListWidget;

namespace vat7 {

class PanelStatus : public StatusPanel {
 public:
  explicit PanelStatus(QLabel* panel) : panel_(panel) {}
  void SetText(const std::string& cp1250Text) override;
  void SetColour(Colour background) override;

 private:
  QLabel* panel_;
};

class ListHistory : public HistoryList {
 public:
  explicit ListHistory(QListWidget* list) : list_(list) {}
  void Append(const std::string& cp1250Text) override;
  int Count() const override;
  // Moves the focus mark to the entry and brings it into view; selects nothing.
  void SetCurrent(int index) override;

 private:
  QListWidget* list_;
};

}  // namespace vat7
