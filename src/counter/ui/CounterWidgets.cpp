// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/CounterWidgets.h"

#include "platform/ui/Widgets.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

// Builds the input boxes and the instructions frame for the counter windows. Each function creates
// its widget under the given parent, which owns it, and returns a plain pointer for the caller's
// layout. The boxes differ in where their text is checked: by a validator while typing, later by
// the reader of the text, or not at all because code fills them.
QLineEdit* moneyBox(const QString& name, QWidget* parent) {
    auto* box = platform::named<QLineEdit>(name, parent);
    // Each part of the pattern is optional: an empty box, "12." and ".5" pass, while the third
    // decimal of "1.234" is refused.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"\\d{0,12}(\\.\\d{0,2})?"_s), box));
    box->setAlignment(Qt::AlignRight);
    return box;
}

QLineEdit* amountBox(const QString& name, QWidget* parent) {
    auto* box = platform::named<QLineEdit>(name, parent);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QLineEdit* readOnlyBox(const QString& name, QWidget* parent) {
    auto* box = platform::named<QLineEdit>(name, parent);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QFrame* instructionsFrame(const QString& text, QWidget* parent) {
    auto* frame = platform::named<QFrame>(u"外形框2"_s, parent);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* title = platform::named<QLabel>(u"标签15"_s, u"说明"_s, frame);
    title->setStyleSheet(u"font-weight: bold;"_s);
    QString shown = text;
    shown.replace(u"\r\n"_s, u"\n"_s);
    auto* body = platform::named<QLabel>(u"标签23"_s, shown.trimmed(), frame);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setStyleSheet(u"color: #404040; font-size: 11px;"_s);
    // The whole text stays readable in a small frame: it scrolls.
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // setWidget() moves the label from the frame into the scroll area, which owns it from here on.
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 4, 2, 4);
    layout->addWidget(title);
    layout->addWidget(scroll, 1);
    return frame;
}

} // namespace counter
