#pragma once
// A one-line progress bar for a terminal: done / total, a bar, items per second and the
// time left, redrawn in place with a carriage return.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

namespace vat7::cli {

class ProgressBar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Draws onto out (a terminal); clock gives the time, the steady clock unless a test
  // supplies its own.
  ProgressBar(std::ostream& out, std::size_t total, Clock clock = {});

  // done items of total are finished. Redraws at most ten times a second, and always for
  // the last item.
  void Update(std::size_t done);

  // Clears the line, so that what follows starts on a clean one.
  void Finish();

  // The line for done items after elapsed seconds, without the carriage return:
  // "  37/1000 [#####...............]   12,3 kat./s  pozostało 1:18".
  static std::string Line(std::size_t done, std::size_t total, double elapsedSeconds);

 private:
  std::ostream& out_;
  std::size_t total_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  std::size_t lastWidth_ = 0;
  bool drawn_ = false;
};

}  // namespace vat7::cli
