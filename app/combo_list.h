#pragma once
// A selection list over a drop-down list of the window. Entries keep their code page 1250
// bytes beside the text shown; the list's order is kept here (byte order), not by Qt.

#include "session/selection_lists.h"

class QComboBox;

namespace vat7 {

class ComboList : public SelectionList {
 public:
  ComboList(QComboBox* combo, bool sorted);

  int Count() const override;
  std::string Entry(int index) const override;
  int Selected() const override;
  void Select(int index) override;
  void Clear() override;

 protected:
  void InsertAt(int index, const std::string& entry) override;

 private:
  QComboBox* combo_;
};

}  // namespace vat7
