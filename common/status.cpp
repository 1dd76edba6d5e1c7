/*
 * Sends each message to the panel, then the history, then the listener if one is set. The
 * reporting methods only build the wording and pass through ShowStatus or ShowError, which keeps
 * colour, history and counting in one place.
 */
#include "common/status.h"

#include "common/text.h"

namespace vat7 {

void Status::Record(std::string_view message) {
  const std::string text = Cut(message);
  panel_.SetColour(kSilver);
  panel_.SetText(text);
  history_.Append(text);
  history_.SetCurrent(history_.Count() - 1);
}

void Status::ShowStatus(std::string_view message) {
  Record(message);
  if (listener_) listener_(Cut(message), false);
}

void Status::ShowError(std::string_view message) {
  ++errorsShown_;
  Record(message);
  // Record has just painted the panel silver, so yellow must be set after it.
  panel_.SetColour(kYellow);
  if (listener_) listener_(Cut(message), true);
}

void Status::ReportMissing(std::string_view fileName) {
  ++missingReported_;
  ShowError("! Nie ma \"" + Cut(fileName) + "\"");
}

void Status::ReportLoaded(std::string_view fileName, std::string_view addition) {
  ShowStatus("Wczytany \"" + Cut(fileName) + "\" " + Cut(addition));
}

void Status::ReportSaved(std::string_view fileName) { ShowStatus("Zapis do \"" + Cut(fileName) + "\""); }

void Status::SetPanelText(std::string_view text) { panel_.SetText(Cut(text)); }

}  // namespace vat7
