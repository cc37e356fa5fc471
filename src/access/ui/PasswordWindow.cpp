// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/PasswordWindow.h"

#include "access/Account.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/PasswordBox.h"
#include "platform/ui/Widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace auth {

// Lets the operator named in the session choose a new password by typing it twice. The constructor
// places the rows at fixed positions and connects the buttons; 确定 leads to save(), which passes
// both entries to changePassword() and closes the dialog only on success. session.db is
// dereferenced at that moment, so it must be non-null and still open then.
PasswordWindow::PasswordWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    platform::makeFixedDialog(this, QStringLiteral("修改口令"), QSize(287, 215));

    // Creates one caption and edit pair at height y and returns the edit, which the caller
    // configures further.
    const auto addRow = [this](const QString& caption, const QString& name, int y) {
        auto* label = new QLabel(caption, this);
        label->setGeometry(30, y, 72, 24);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = platform::named<QLineEdit>(name, this);
        edit->setGeometry(108, y, 150, 24);
        label->setBuddy(edit);
        return edit;
    };
    QLineEdit* user = addRow(QStringLiteral("当前用户："), QStringLiteral("编辑框1"), 28);
    user->setReadOnly(true);
    // Keeps the display-only name out of the Tab chain and away from mouse focus.
    user->setFocusPolicy(Qt::NoFocus);
    user->setText(session_.operatorName);
    password_ = addRow(QStringLiteral("新口令："), QStringLiteral("编辑框2"), 68);
    platform::makePasswordBox(password_);
    confirmation_ = addRow(QStringLiteral("确认口令："), QStringLiteral("编辑框3"), 108);
    platform::makePasswordBox(confirmation_);

    auto* ok =
        platform::named<QPushButton>(QStringLiteral("确定超级按钮"), QStringLiteral("确定"), this);
    ok->setGeometry(60, 158, 75, 28);
    ok->setDefault(true);
    auto* quit =
        platform::named<QPushButton>(QStringLiteral("退出超级按钮"), QStringLiteral("退出"), this);
    quit->setGeometry(152, 158, 75, 28);
    // Buttons in a dialog are auto-default, so focusing 退出 would make it the default; switched
    // off, Enter keeps meaning 确定.
    quit->setAutoDefault(false);

    setTabOrder(password_, confirmation_);
    setTabOrder(confirmation_, ok);
    setTabOrder(ok, quit);
    new platform::EnterMovesFocus(password_, confirmation_);

    connect(ok, &QPushButton::clicked, this, &PasswordWindow::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    password_->setFocus();
}

PasswordWindow::~PasswordWindow() = default;

void PasswordWindow::save() {
    const store::Result result = changePassword(*session_.db, session_.operatorName,
                                                password_->text(), confirmation_->text());
    // Emptied after the values were used and before the message appears, so a failed attempt is
    // typed afresh.
    password_->clear();
    confirmation_->clear();
    platform::say(result.message());
    if (result.ok())
        accept();
    else
        password_->setFocus();
}

} // namespace auth
