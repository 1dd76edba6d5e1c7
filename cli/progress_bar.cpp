/*
 * Redraws one terminal line in place as items finish. Update decides by the clock whether to draw,
 * has Line build the text and remembers its width, which the next Update and Finish use to blank
 * leftovers. Speed and time left count from construction.
 */
#include "cli/progress_bar.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "common/cp1250.h"
#include "common/text.h"

namespace vat7::cli {
namespace {

constexpr int kBarWidth = 20;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::ostream& out, std::size_t total, Clock clock)
    : out_(out), total_(total), clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)) {
  start_ = clock_();
  lastDrawn_ = start_;
}

std::string ProgressBar::Line(std::size_t done, std::size_t total, double elapsedSeconds) {
  const std::string count = std::to_string(total);
  std::string line = std::string(count.size() - std::min(count.size(), std::to_string(done).size()), ' ') +
                     std::to_string(done) + "/" + count + " [";
  // 370 of 1000 gives 7 marks and 13 dots; a total of zero gives a full bar without dividing. done
  // must not exceed total, or the count of dots could go negative.
  const int filled = total > 0 ? static_cast<int>(done * kBarWidth / total) : kBarWidth;
  line += std::string(static_cast<std::size_t>(filled), '#');
  line += std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "]";
  if (done > 0 && elapsedSeconds > 0) {
    const double rate = static_cast<double>(done) / elapsedSeconds;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", rate);
    std::string rateText = text;
    if (const auto dot = rateText.find('.'); dot != std::string::npos) rateText[dot] = ',';
    line += "  " + rateText + " kat./s";
    // 200 of 1000 done in 10 s is 20 a second, so the other 800 need 40 s.
    if (done < total) line += "  pozostało " + DurationText(static_cast<double>(total - done) / rate);
  }
  return line;
}

void ProgressBar::Update(std::size_t done) {
  const auto now = clock_();
  // The first draw and the last item do not wait for the interval.
  if (drawn_ && done < total_ && now - lastDrawn_ < kRedrawInterval) return;
  const std::string line = Line(done, total_, std::chrono::duration<double>(now - start_).count());
  // The byte length would be too large here: "ł" takes two bytes but one column.
  const std::size_t width = Utf8Width(line);
  // Blanks over what a longer line before left behind.
  out_ << '\r' << line << std::string(lastWidth_ > width ? lastWidth_ - width : 0, ' ') << std::flush;
  lastWidth_ = width;
  lastDrawn_ = now;
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  out_ << '\r' << std::string(lastWidth_, ' ') << '\r' << std::flush;
  drawn_ = false;
}

}  // namespace vat7::cli
