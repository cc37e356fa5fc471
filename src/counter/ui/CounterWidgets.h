// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFrame;
class QLineEdit;
class QWidget;

namespace counter {

// A box for an amount in yuan or points: digits with at most two decimals, right-aligned.
QLineEdit* moneyBox(const QString& name, QWidget* parent);
// A right-aligned box for an amount that takes whatever is typed: the save says what is
// wrong with it instead of keys that do nothing.
QLineEdit* amountBox(const QString& name, QWidget* parent);
// A box the window fills; the focus passes it by.
QLineEdit* readOnlyBox(const QString& name, QWidget* parent);
// The "说明" frame `外形框2` with its title `标签15` and the text `标签23`.
QFrame* instructionsFrame(const QString& text, QWidget* parent);

} // namespace counter
