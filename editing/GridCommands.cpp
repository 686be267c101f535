#include "editing/GridCommands.h"

// Placeholder bodies so the window links; the commands are filled in next.
namespace corrivo::editing {

void paste(Workspace&, int, std::string_view, UserPort&) {}
void insertRow(Workspace&, int) {}
int parseRowCount(std::string_view) { return 0; }
void insertRowsConfirmed(Workspace&, int, std::string_view, UserPort&) {}
void insertColumn(Workspace&, int) {}
void deleteSelectedRows(Workspace&, SetRole, int, UserPort&) {}
void deleteSelectedColumns(Workspace&, SetRole, int, UserPort&) {}
void deleteResultRows(Workspace&, int, UserPort&) {}
std::optional<std::string> copySelection(const Workspace&, int) { return std::nullopt; }
void queryEditCommitted(Workspace&, int) {}

}  // namespace corrivo::editing
