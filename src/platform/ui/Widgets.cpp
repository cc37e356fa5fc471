#include "platform/ui/Widgets.h"

namespace platform {

Qt::WindowFlags fixedDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void makeFixedDialog(QDialog* dialog, const QString& title, QSize size) {
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(fixedDialogFlags());
    dialog->setFixedSize(size);
    dialog->setModal(true);
}

} // namespace platform
