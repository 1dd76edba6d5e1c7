#pragma once
// The main window TF: the form preview on the left; the period, page, printer, form
// version and margin lists, the page and print buttons, the history and the status line
// on the right. Every control carries its name as its object name (BCrok, GCver, Hist,
// A1, Ti...). The first tick of the timer Ti fills the lists, builds and writes the
// declaration, sizes the window to the screen and reveals the preview.

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/message_boxes.h"
#include "app/printers.h"
#include "common/date.h"
#include "drawing/templates.h"

class QComboBox;
class QFrame;
class QPrinter;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;

namespace vat7 {

class Anchors;
class ComboList;
class ListHistory;
class PanelStatus;
class PeriodSelection;
class SelectionHostAdapter;
class Status;
struct Session;

// The program's icon in every size the build made of it, as the launchers show it.
QIcon ProgramIcon();

// The application's title, also the title of its message boxes.
inline constexpr char kApplicationTitle[] = "Deklaracja VAT-7";

// What the window does when a handler fails, beside showing the message.
struct OnFailure {
  // preview.paintBusy and printBusy stay as they are (the start-up sequence manages them
  // itself); otherwise both are cleared.
  bool keepBusyFlags = false;
  // The message box comes after the current event: no box inside a paint.
  bool deferBox = false;
};

class TF : public QWidget {
  Q_OBJECT

 public:
  // dir: the working directory; today: the date the declarations carry; printers: the
  // printing service (the system's when none is given).
  TF(std::filesystem::path dir, Date today, std::unique_ptr<PrinterList> printers = nullptr);
  ~TF() override;

  Session& GetSession() { return *session_; }
  Status& StatusLine() { return *status_; }
  MessageBoxes& Messages() { return messages_; }
  // The preview image A4 draws from: kPreviewImageWidth by kPreviewImageHeight of the
  // window's pixels, at the pixel density of its screen (devicePixelRatio).
  const QImage& PreviewImage() const { return image_; }
  // The current printer: its index in the printing service's list; -1 selects the
  // system's default printer.
  int PrinterIndex() const { return printerIndex_; }
  // True when the printer list's last entry, " Plik PDF", is chosen: printing then writes
  // the page as a PDF file into the working directory.
  bool PdfChosen() const { return pdfChosen_; }

  // Picks the year and the month (bare values, "2016", "09"), then the form version ("17";
  // empty: the one shown stays) as a user picks them: each entry selected, then its
  // list's own change handler with everything it cascades into. False when a list does
  // not offer its value; the picks before it stay.
  bool PickPeriod(const QString& year, const QString& month, const QString& version);

  // The window's outer size (frame included), as the start-up sequence sets it.
  int OuterWidth() const;
  int OuterHeight() const;

 signals:
  // The start-up sequence (the first tick) has ended: the lists are filled and the
  // preview shows; from now on the lists answer picks.
  void startedUp();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class SelectionHostAdapter;

  void CreateControls();
  void CreatePreviewFrames(Anchors& window);
  void CreatePlacedControls(Anchors& window);
  void CreateHistoryAndStatus(Anchors& window);
  void ConnectHandlers();
  // The change handler of a list the user picked an entry of.
  void Picked(QComboBox* list);
  void FCreate();
  void TiTimer();
  void StartUp();
  void ECstrCh();
  void FClick(int page);
  void DruChan();
  // The printer the list names, made at its first job (printer_).
  QPrinter& ChosenPrinter();
  void PrnKlik();
  // "Wyślij": the declaration rebuilt and checked, then the filing dialog on it.
  void WysKlik();
  // "Drukuj UPO" (toPdf false: on the printer chosen, or as a PDF file when " Plik PDF" is
  // chosen) and "UPO do PDF": the page of the accepted receipt of the declaration the
  // lists show, the PDF file "<declaration without .XML>-UPO.pdf" in the working
  // directory. A receipt that does not count is refused with its reason, nothing written.
  void UpoKlik(bool toPdf);
  // Both UPO buttons enabled exactly when the record of the declaration the lists show
  // names its receipt.
  void UpdateUpoButtons();
  void EndKlik();

  // Draws the page ECstr shows onto A4's image (nothing while preview.paintBusy is set).
  void PaintPreviewImage();
  // PaintPreviewImage, then A4 shows the new image.
  void DrawPreview();
  void EnablePageButton(int number, bool enabled);
  // A4's image, made anew when the window's pixel density is not the one it was made at.
  QImage& PreviewAtScreenDensity();

  void SetOuterWidth(int width);
  void SetOuterHeight(int height);

  // Runs a handler. An exception ends it: the message is shown in a critical message box
  // and preview.paintBusy and printBusy are cleared, as onFailure says.
  void Guard(const std::function<void()>& handler, OnFailure onFailure = {});

  QFrame* a1_ = nullptr;
  QFrame* a2_ = nullptr;
  QWidget* a4_ = nullptr;
  QComboBox* bcrok_ = nullptr;
  QComboBox* ccmie_ = nullptr;
  QComboBox* dcwer_ = nullptr;
  QComboBox* ecstr_ = nullptr;
  QToolButton* f_[4] = {};
  QToolButton* gbprn_ = nullptr;
  QComboBox* gcdru_ = nullptr;
  QComboBox* gcver_ = nullptr;
  QComboBox* gcmar_ = nullptr;
  QListWidget* hist_ = nullptr;
  QPushButton* hend_ = nullptr;
  QPushButton* gbwys_ = nullptr;
  QPushButton* gbupo_ = nullptr;  // "Drukuj UPO"
  QPushButton* gbupf_ = nullptr;  // "UPO do PDF"
  QLabel* ps_ = nullptr;
  QTimer* ti_ = nullptr;

  QImage image_;
  MessageBoxes messages_;
  std::unique_ptr<PrinterList> printers_;
  int printerIndex_ = -1;
  bool pdfChosen_ = false;
  // The current printer, made at its first job; it keeps the orientation its last job set.
  std::unique_ptr<QPrinter> printer_;
  // The digits that boxes' incomplete colour words lack, in the preview and on paper.
  TimeOfDayDigits colourDigits_;

  std::unique_ptr<PanelStatus> panel_;
  std::unique_ptr<ListHistory> history_;
  std::unique_ptr<Status> status_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<ComboList> yearList_, monthList_, correctionList_, versionList_, pageList_;
  std::unique_ptr<SelectionHostAdapter> host_;
  std::unique_ptr<PeriodSelection> selection_;
};

}  // namespace vat7
