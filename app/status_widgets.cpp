/*
 * Passes status texts, colours and history entries on to widgets owned elsewhere, converting them
 * to Qt's types.
 */
#include "app/status_widgets.h"

#include <QLabel>
#include <QListWidget>

#include "drawing/qt/qt_canvas.h"

namespace vat7 {

void PanelStatus::SetText(const std::string& cp1250Text) { panel_->setText(ToQString(cp1250Text)); }

void PanelStatus::SetColour(Colour background) {
  QPalette palette = panel_->palette();
  palette.setColor(QPalette::Window, ToQColor(background));
  panel_->setPalette(palette);
}

void ListHistory::Append(const std::string& cp1250Text) { list_->addItem(ToQString(cp1250Text)); }

int ListHistory::Count() const { return list_->count(); }

void ListHistory::SetCurrent(int index) {
  // Without NoUpdate, moving the current row would also change the selection.
  list_->setCurrentRow(index, QItemSelectionModel::NoUpdate);
  // An index outside the list has no item to scroll to.
  if (QListWidgetItem* item = list_->item(index)) list_->scrollToItem(item);
}

}  // namespace vat7
