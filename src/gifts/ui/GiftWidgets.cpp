// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/ui/GiftWidgets.h"

#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace Qt::Literals::StringLiterals;

namespace gifts {

// Builds the input boxes that the gift windows share and refills their drop-downs; typed values
// are not added to a list by the box itself.
QComboBox* editableList(const QString& objectName, QWidget* parent) {
    auto* box = platform::named<QComboBox>(objectName, parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// Clearing and filling change the edit text, so it is saved first and put back last, after the
// selection is removed.
void setItemsKeepingText(QComboBox* box, const store::Fetched<QStringList>& items) {
    const QString text = box->currentText();
    box->clear();
    if (items)
        box->addItems(*items);
    else
        platform::say(items.message());
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

QLineEdit* numberEdit(const QString& objectName, QWidget* parent) {
    auto* edit = platform::named<QLineEdit>(objectName, parent);
    // Unfinished input such as an empty box or "-" also matches, so the service must still check
    // the number.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(u"-?[0-9]{0,13}(\\.[0-9]{0,2})?"_s), edit));
    return edit;
}

} // namespace gifts
