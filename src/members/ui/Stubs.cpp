// Placeholder so the program links until the category window is written.
#include "members/ui/CategoryWindow.h"

namespace members {
CategoryWindow::CategoryWindow(const store::Session&, QWidget* parent) : QDialog(parent) {}
CategoryWindow::~CategoryWindow() = default;
} // namespace members
