#pragma once
// The status line and its history: every file read, missed or written is told in one
// line on the status panel and appended to the history. Written against two small
// surfaces so that the window, the companion and the tests each supply their own.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vat7 {

// Colour values of the window toolkit: red in the lowest byte, then green, then blue.
using Colour = std::uint32_t;
inline constexpr Colour kSilver = 12632256;        // panel after a plain message
inline constexpr Colour kYellow = 65535;           // panel after an error
inline constexpr Colour kMaroon = 128;             // panel text colour
inline constexpr Colour kPanelInitial = 14214632;  // panel and lists at creation

// A one-line text area with a background colour.
class StatusPanel {
 public:
  virtual ~StatusPanel() = default;
  virtual void SetText(const std::string& cp1250Text) = 0;
  virtual void SetColour(Colour background) = 0;
};

// An append-only list of texts with a current entry (the focus mark, not a selection).
class HistoryList {
 public:
  virtual ~HistoryList() = default;
  virtual void Append(const std::string& cp1250Text) = 0;
  virtual int Count() const = 0;
  virtual void SetCurrent(int index) = 0;  // from 0
};

class Status {
 public:
  // Called after every message has been shown and recorded; error is true for a
  // message shown as an error (yellow panel).
  using Listener = std::function<void(const std::string& cp1250Message, bool error)>;

  Status(StatusPanel& panel, HistoryList& history) : panel_(panel), history_(history) {}

  void ShowStatus(std::string_view message);
  void ShowError(std::string_view message);
  void ReportMissing(std::string_view fileName);
  void ReportLoaded(std::string_view fileName, std::string_view addition);
  void ReportSaved(std::string_view fileName);

  // Writes straight into the panel: neither its colour nor the history changes.
  void SetPanelText(std::string_view text);

  void SetListener(Listener listener) { listener_ = std::move(listener); }
  // How many error messages were shown so far, and how many of them said that an input
  // file is missing (ReportMissing).
  int ErrorsShown() const { return errorsShown_; }
  int MissingReported() const { return missingReported_; }

 private:
  void Record(std::string_view message);

  StatusPanel& panel_;
  HistoryList& history_;
  Listener listener_;
  int errorsShown_ = 0;
  int missingReported_ = 0;
};

// Plain in-memory surfaces, for the companion and the tests.
class MemoryPanel : public StatusPanel {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  void SetColour(Colour colour) override { colour_ = colour; }
  const std::string& Text() const { return text_; }
  Colour Background() const { return colour_; }

 private:
  std::string text_;
  Colour colour_ = kPanelInitial;
};

class MemoryHistory : public HistoryList {
 public:
  void Append(const std::string& text) override { entries_.push_back(text); }
  int Count() const override { return static_cast<int>(entries_.size()); }
  void SetCurrent(int index) override { current_ = index; }
  const std::vector<std::string>& Entries() const { return entries_; }
  int Current() const { return current_; }

 private:
  std::vector<std::string> entries_;
  int current_ = -1;
};

// A status line over the in-memory surfaces.
struct MemoryStatus {
  MemoryPanel panel;
  MemoryHistory history;
  Status status{panel, history};
};

}  // namespace vat7
