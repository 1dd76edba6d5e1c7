#pragma once
// Printers without paper. VirtualPrinter has a printable area of a given size and draws
// on a canvas the caller supplies; it counts the documents it was given. RecordingPrinter
// stands in front of another printer and adds the start and the end of every document to
// a recording canvas (the trace's "begin" and "end" lines), and every new page ("page").

#include <string>

#include "drawing/printer.h"
#include "drawing/recording_canvas.h"

namespace vat7 {

class VirtualPrinter : public Printer {
 public:
  // width and height: the printable area in portrait orientation; landscape swaps them.
  VirtualPrinter(int width, int height, Canvas& canvas) : width_(width), height_(height), canvas_(canvas) {}

  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }
  int PageWidth() const override { return orientation_ == Orientation::Portrait ? width_ : height_; }
  int PageHeight() const override { return orientation_ == Orientation::Portrait ? height_ : width_; }
  Orientation GetOrientation() const override { return orientation_; }
  void SetOrientation(Orientation orientation) override { orientation_ = orientation; }
  void BeginDoc() override;
  void EndDoc() override;
  void NewPage() override;
  void AbortDoc() override { inDocument_ = false; }
  Canvas& GetCanvas() override { return canvas_; }

  int Documents() const { return documents_; }  // documents begun
  int Pages() const { return pages_; }          // pages begun, over every document
  bool InDocument() const { return inDocument_; }

 private:
  int width_, height_;
  Canvas& canvas_;
  std::string title_;
  Orientation orientation_ = Orientation::Portrait;
  int documents_ = 0;
  int pages_ = 0;
  bool inDocument_ = false;
};

class RecordingPrinter : public Printer {
 public:
  // canvas should forward to target.GetCanvas(); it is the canvas this printer gives.
  RecordingPrinter(Printer& target, RecordingCanvas& canvas) : target_(target), canvas_(canvas) {}

  void SetTitle(const std::string& title) override { target_.SetTitle(title); }
  std::string Title() const override { return target_.Title(); }
  int PageWidth() const override { return target_.PageWidth(); }
  int PageHeight() const override { return target_.PageHeight(); }
  Orientation GetOrientation() const override { return target_.GetOrientation(); }
  void SetOrientation(Orientation orientation) override { target_.SetOrientation(orientation); }
  void BeginDoc() override;
  void EndDoc() override;
  void NewPage() override;
  void AbortDoc() override { target_.AbortDoc(); }
  Canvas& GetCanvas() override { return canvas_; }

 private:
  Printer& target_;
  RecordingCanvas& canvas_;
};

}  // namespace vat7
