// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/PasswordBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>

namespace platform {

namespace {

// The application's style with "*" as the password character. A line edit in Password
// echo mode takes its mask from the style, which draws "●" on most platforms.
class StarMaskStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* starMaskStyle() {
    // One style for all password boxes; it lives as long as the application.
    static QPointer<StarMaskStyle> style;
    if (style.isNull()) {
        style = new StarMaskStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void makePasswordBox(QLineEdit* edit) {
    edit->setStyle(starMaskStyle());
    edit->setEchoMode(QLineEdit::Password);
}

} // namespace platform
