// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace wallet {

// A refusal told to the operator: the prompt's warning box with the program's title.
void warn(const QString& text);

// A button of the wallet windows: its control name and caption, and never the default
// button, so Enter stays with the field the operator types in.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent);

} // namespace wallet
