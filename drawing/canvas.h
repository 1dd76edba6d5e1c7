#pragma once
// What the form drawing needs of a drawing surface (the preview image or the printer's
// page). Coordinates are device pixels; colours are the toolkit's colour values (red in
// the lowest byte). Texts are code page 1250; an implementation converts them.

#include <cstdint>
#include <string>
#include <string_view>

namespace vat7 {

using ColourValue = std::uint32_t;

enum class FontStyle { Plain, Bold };

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void SetPenColour(ColourValue colour) = 0;
  virtual void SetPenWidth(int width) = 0;
  // Setting a colour makes the brush solid.
  virtual void SetBrushColour(ColourValue colour) = 0;
  virtual void SetFontFace(const std::string& face) = 0;
  // The height of the character cell in pixels.
  virtual void SetFontHeight(int height) = 0;
  virtual void SetFontStyle(FontStyle style) = 0;
  virtual void SetFontColour(ColourValue colour) = 0;

  // Fills with the brush and outlines with the pen; column x2 and row y2 lie outside.
  virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // A line with the pen from the current position to (x, y), the point itself not painted.
  virtual void LineTo(int x, int y) = 0;
  // Writes text with the top left corner of its first character cell at (x, y), the
  // rectangle behind it filled with the brush colour.
  virtual void TextOut(int x, int y, const std::string& text) = 0;
  virtual int TextWidth(const std::string& text) = 0;
  virtual int TextHeight(const std::string& text) = 0;
};

}  // namespace vat7
