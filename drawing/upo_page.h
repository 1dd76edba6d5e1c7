#pragma once
// The official receipt of a filed declaration (UPO) as one A4 page a client can read: the
// title, then a table of labels and values, drawn through the Canvas and printed through
// the Printer as the declaration's pages are. Filling (the rows, their wrapped lines and
// places) is apart from painting, so that it can be checked without a device.

#include <cstddef>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "drawing/printer.h"

namespace vat7 {

// The texts of one receipt's page, code page 1250, as they are to be shown.
struct UpoPageText {
  std::string receiver;      // the receiving authority
  std::string refId;         // the reference number
  std::string received;      // the date and time received
  std::string taxOffice;     // the tax office's code
  std::string formCode;      // the form ("VAT-7")
  std::string structure;     // the form's variant and schema as the receipt names them
  std::string taxpayerId;    // the taxpayer's NIP
  std::string taxpayerName;  // the taxpayer's name
  std::string period;        // "09.2016"
  std::string correction;    // the correction number and what it means
  std::string digest;        // the document's digest as the receipt gives it
  std::string accepted;      // whether the document was accepted
  std::string signer;        // the receipt signer's name
  std::string source;        // the receipt's file, named under the table; empty: nothing
};

// The page's title, code page 1250.
std::string UpoPageTitle();

struct UpoPageRow {
  std::string label, value;  // code page 1250
};
// The rows of the table in the order they are drawn.
std::vector<UpoPageRow> UpoPageRows(const UpoPageText& text);

// Draws the page into the printable area width by height (device pixels) of canvas. The
// page is laid out on 190 by 277 millimetres scaled to fit the area and centred across
// it, so that every size of paper and every resolution gives the same picture; a value
// wider than its column is wrapped at blanks (a word wider than the column is cut).
void DrawUpoPage(Canvas& canvas, int width, int height, const UpoPageText& text);

// One job of receipts' pages added one by one, for a caller that prints between other
// work (the office window's run): the document begins with the first page and ends with
// Finish; a job that goes without Finish is dropped (AbortDoc). Throws PrintError as the
// printer does.
class UpoPrintJob {
 public:
  UpoPrintJob(Printer& printer, const std::string& title);
  ~UpoPrintJob();
  UpoPrintJob(const UpoPrintJob&) = delete;
  UpoPrintJob& operator=(const UpoPrintJob&) = delete;

  void Add(const UpoPageText& page);
  // Ends and sends the document; nothing when no page was added.
  void Finish();
  std::size_t Pages() const { return pages_; }

 private:
  Printer& printer_;
  std::size_t pages_ = 0;
  bool open_ = false;
};

// Prints pages as one job called title (one page each, portrait). Throws PrintError
// (the job dropped) when the printer fails.
void PrintUpoPages(Printer& printer, const std::vector<UpoPageText>& pages, const std::string& title);

}  // namespace vat7
