#pragma once
// The shipped form templates, for tests: loading them, the keys their cells refer to, a
// line table that gives every one of them a value as wide as a declaration may hold, and
// a painting of one page at a 1000-pixel preview height.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "declaration/line_table.h"
#include "drawing/canvas.h"
#include "drawing/templates.h"

namespace vat7 {

TemplatePages LoadForm(const std::string& version);
std::set<std::string> References(const std::vector<std::string>& lines);

struct FormValues {
  LineTable table;
  std::map<std::string, std::string> byKey;
};
FormValues FullValues(const TemplatePages& pages);

void PaintPage(Canvas& canvas, const TemplatePages& pages, const LineTable& table, int page);

}  // namespace vat7
