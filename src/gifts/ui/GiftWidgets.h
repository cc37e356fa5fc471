// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

namespace gifts {

// An editable drop-down for a gift name or packing unit: pick a value or type a new one.
QComboBox* editableList(const QString& objectName, QWidget* parent);
// Refills a drop-down with `items` without changing the text typed into it; a list that
// could not be read is said and leaves the drop-down empty.
void setItemsKeepingText(QComboBox* box, const store::Fetched<QStringList>& items);
// A box for a decimal number (quantities, points).
QLineEdit* numberEdit(const QString& objectName, QWidget* parent);

} // namespace gifts
