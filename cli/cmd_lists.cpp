// vat7-cli lists: the start-up filling of the selection lists (years, then the months and
// corrections of the selected year with the first, empty rebuild, then the form
// versions, without GCverCh), printed one list a line: the list's name, then each
// entry's value after a tab, the selected one marked with "*".

#include <ostream>

#include "cli/core_commands.h"
#include "session/period_selection.h"

namespace vat7::cli {
namespace {

// Nothing is drawn at start-up: preview.paintBusy stays set until the window has its size.
class NoWindow : public SelectionHost {
 public:
  void PaintPreview() override {}
  void EnablePageButton(int, bool) override {}
};

void PrintList(std::ostream& out, const SelectionList& list) {
  out << list.Name();
  for (int i = 0; i < list.Count(); ++i) {
    const std::string entry = list.Entry(i);
    out << '\t' << (i == list.Selected() ? "*" : "") << std::string_view(entry).substr(entry.empty() ? 0 : 1);
  }
  out << '\n';
}

}  // namespace

int ListsCommand(Context& context, const std::vector<std::string>& args) {
  if (!ParseArgs("lists", args, ListsArgs()).positional.empty()) throw UsageError{"lists takes no arguments"};
  MemoryLists memory;
  const SelectionLists& lists = memory.refs;
  SetCreationEntries(lists);

  Session session = OpenSession(context);
  session.preview.paintBusy = true;
  NoWindow window;
  PeriodSelection selection(session, lists, window);
  selection.FillListsAtStart();

  for (const SelectionList* list : {&lists.year, &lists.month, &lists.correction, &lists.version})
    PrintList(context.out, *list);
  context.out.flush();
  return kExitOk;
}

}  // namespace vat7::cli
