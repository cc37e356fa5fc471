// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/LockWindow.h"

#include "access/Account.h"
#include "platform/Prompt.h"
#include "platform/ui/PasswordBox.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/Widgets.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace auth {

// Shows a frameless, application-modal dialog that stays until the logged-in operator's password
// is typed. The button leads to unlock(), which checks the text against the session's database,
// sets unlocked_ and accepts. While that flag is false, reject() and closeEvent() refuse to
// dismiss the window, and keyPressEvent() swallows Esc. The background is made once here and drawn
// again on each paint.
LockWindow::LockWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("锁定系统"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(335, 150);
    // Must follow setFixedSize(), because size() decides how large the picture is made: 335 by
    // 150.
    background_ = platform::pictures::lockBackground(size());

    auto* prompt = platform::named<QLabel>(QStringLiteral("透明标签1"),
                                           QStringLiteral("请输入当前用户密码："), this);
    prompt->setAttribute(Qt::WA_TranslucentBackground);
    prompt->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont font = prompt->font();
    font.setPixelSize(15);
    font.setBold(true);
    prompt->setFont(font);
    prompt->setGeometry(28, 30, 240, 24);

    password_ = platform::named<QLineEdit>(QStringLiteral("编辑框1"), this);
    platform::makePasswordBox(password_);
    password_->setGeometry(28, 70, 180, 26);

    auto* button =
        platform::named<QPushButton>(QStringLiteral("按钮1"), QStringLiteral("解锁"), this);
    button->setGeometry(218, 69, 64, 28);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &LockWindow::unlock);

    password_->setFocus();
}

LockWindow::~LockWindow() = default;

void LockWindow::unlock() {
    // Compared with the password stored now, so a change made during the run counts.
    if (session_.db != nullptr &&
        isCurrentPassword(*session_.db, session_.operatorName, password_->text())) {
        password_->clear();
        // Set before accept(), so anything that runs as the dialog finishes already sees
        // isUnlocked() as true.
        unlocked_ = true;
        accept();
        return;
    }
    // The wrong text is gone before the message appears, and the focus returns afterwards so that
    // the next try can be typed at once.
    password_->clear();
    platform::say(QStringLiteral("口令错误，请检查后重新输入。"));
    password_->setFocus();
}

void LockWindow::reject() {
    // Esc and every other way to dismiss the window are ignored until it is unlocked.
    if (unlocked_)
        QDialog::reject();
}

void LockWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Other keys keep their dialog meaning, so Enter still presses the default button.
    QDialog::keyPressEvent(event);
}

// Close requests from the window system, such as Alt+F4, arrive here; ignoring the event keeps the
// window open.
void LockWindow::closeEvent(QCloseEvent* event) {
    if (unlocked_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void LockWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), background_);
}

} // namespace auth
