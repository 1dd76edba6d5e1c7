#pragma once
// The boxes drawn so far on a page, which give a text written over them its background
// colour. At most 50 are kept; a box beyond the fiftieth is drawn but not entered.

#include <array>
#include <cstddef>

#include "drawing/canvas.h"

namespace vat7 {

template <typename Coord>
class BoxList {
 public:
  static constexpr std::size_t kCapacity = 50;

  struct Box {
    Coord left, right, top, bottom;
    ColourValue colour;
  };

  // False when the list is full and the box was not entered.
  bool Add(const Box& box) {
    if (count_ == kCapacity) return false;
    boxes_[count_++] = box;
    return true;
  }

  // The colour of the last box that holds the point (left and top edges inside, right and
  // bottom edges outside); outside every box, the fallback.
  ColourValue ColourAt(long long x, long long y, ColourValue fallback) const {
    ColourValue colour = fallback;
    for (std::size_t i = 0; i < count_; ++i) {
      const Box& b = boxes_[i];
      if (b.left <= x && x < b.right && b.top <= y && y < b.bottom) colour = b.colour;
    }
    return colour;
  }

  std::size_t Count() const { return count_; }
  const Box& operator[](std::size_t i) const { return boxes_[i]; }

 private:
  std::array<Box, kCapacity> boxes_{};
  std::size_t count_ = 0;
};

}  // namespace vat7
