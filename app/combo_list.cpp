/*
 * Puts a QComboBox behind the SelectionList interface, storing the bytes of an entry as item data
 * so that Entry returns them without converting the displayed text back.
 */
#include "app/combo_list.h"

#include <QByteArray>
#include <QComboBox>

#include "drawing/qt/qt_canvas.h"

namespace vat7 {

ComboList::ComboList(QComboBox* combo, bool sorted)
    : SelectionList(combo->objectName().toStdString(), sorted), combo_(combo) {}

int ComboList::Count() const { return combo_->count(); }

std::string ComboList::Entry(int index) const { return combo_->itemData(index).toByteArray().toStdString(); }

int ComboList::Selected() const { return combo_->currentIndex(); }

void ComboList::Select(int index) { combo_->setCurrentIndex(index >= 0 && index < Count() ? index : -1); }

void ComboList::Clear() { combo_->clear(); }

void ComboList::InsertAt(int index, const std::string& entry) {
  // Read before the insertion, because Qt may move the selection itself: with 2 selected,
  // inserting at 1 must leave 3 selected, and -1 must stay -1.
  const int selected = combo_->currentIndex();
  combo_->insertItem(index, ToQString(entry), QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
  // A QComboBox selects the first entry put into an empty list; a selection list does not.
  const int keep = selected < 0 ? -1 : (selected >= index ? selected + 1 : selected);
  if (combo_->currentIndex() != keep) combo_->setCurrentIndex(keep);
}

}  // namespace vat7
