// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/LoginWindow.h"

#include "store/NewDatabase.h"

#include "access/Account.h"
#include "access/Login.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/PasswordBox.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/Widgets.h"
#include "store/Database.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace auth {

namespace {
// Asks for an operator's name and password and ends either accepted, with the name kept for
// loggedInUser(), or rejected. The first showing loads the operators into login_ and fills the
// name box; after that, logIn() passes each try to login_ and acts on the outcome. Too many
// failures set a flag before rejecting, so the caller can tell that ending from a plain quit. The
// data home and database password are kept because each database use opens its own short-lived
// connection.
constexpr int windowWidth = 414;
constexpr int windowHeight = 252;
constexpr int headerHeight = 96;
} // namespace

LoginWindow::LoginWindow(const platform::DataHome& home, const QByteArray& databasePassword,
                         QWidget* parent)
    : QDialog(parent), home_(home), databasePassword_(databasePassword),
      login_(std::make_unique<Login>()) {
    platform::makeFixedDialog(this, QStringLiteral("系统登录"), QSize(windowWidth, windowHeight));

    auto* header = platform::named<QLabel>(QStringLiteral("图片框1"), this);
    header->setGeometry(0, 0, windowWidth, headerHeight);
    header->setPixmap(platform::pictures::loginHeader(QSize(windowWidth, headerHeight)));

    auto* title = platform::named<QLabel>(QStringLiteral("透明标签4"),
                                          QStringLiteral("会员积分管理系统"), this);
    title->setAttribute(Qt::WA_TranslucentBackground);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setGeometry(24, 26, 280, 40);

    auto* userLabel =
        platform::named<QLabel>(QStringLiteral("标签3"), QStringLiteral("用户姓名"), this);
    userLabel->setGeometry(86, 114, 60, 24);

    users_ = platform::named<QComboBox>(QStringLiteral("组合框1"), this);
    users_->setEditable(true);
    // Without this, pressing Enter in the editable box could add the typed text to the list as a
    // new operator name.
    users_->setInsertPolicy(QComboBox::NoInsert);
    users_->setGeometry(150, 114, 176, 24);

    auto* passwordLabel =
        platform::named<QLabel>(QStringLiteral("标签4"), QStringLiteral("用户口令"), this);
    passwordLabel->setGeometry(86, 148, 60, 24);

    password_ = platform::named<QLineEdit>(QStringLiteral("密码编辑框"), this);
    platform::makePasswordBox(password_);
    password_->setGeometry(150, 148, 176, 24);

    auto* loginButton =
        platform::named<QPushButton>(QStringLiteral("登录超级按钮"), QStringLiteral("登录"), this);
    loginButton->setGeometry(150, 186, 80, 28);
    loginButton->setDefault(true);

    auto* quitButton =
        platform::named<QPushButton>(QStringLiteral("退出超级按钮"), QStringLiteral("退出"), this);
    quitButton->setGeometry(246, 186, 80, 28);
    // An auto-default button becomes the default while it has the focus; switched off, Enter stays
    // with the login button even when this one is focused.
    quitButton->setAutoDefault(false);

    hint_ = platform::named<QLabel>(QStringLiteral("标签1"),
                                    QStringLiteral("系统管理员Admin 密码为空"), this);
    hint_->setGeometry(8, 226, 220, 20);
    hint_->setStyleSheet(QStringLiteral("color: #505050;"));

    // Which database this counter works on: its file, or the shop's server.
    auto* where =
        platform::named<QLabel>(QStringLiteral("数据库标签"),
                                QStringLiteral("数据库：") + store::homeDatabaseName(home_), this);
    where->setGeometry(8, 72, windowWidth - 16, 20);
    where->setAttribute(Qt::WA_TranslucentBackground);
    where->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    where->setToolTip(where->text());

    auto* progress = platform::named<QLabel>(QStringLiteral("进度图片框"), this);
    progress->setGeometry(340, 230, 64, 14);
    progress->hide();

    setTabOrder(users_, password_);
    setTabOrder(password_, loginButton);
    setTabOrder(loginButton, quitButton);
    new platform::EnterMovesFocus(users_, password_);
    // The editable box contains a line edit that is a widget of its own, so it gets a filter too.
    if (users_->lineEdit() != nullptr)
        new platform::EnterMovesFocus(users_->lineEdit(), password_);

    connect(loginButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(quitButton, &QPushButton::clicked, this, &QDialog::reject);

    // Stays hidden until loadOperators() has found out whether the administrator's password is
    // really empty.
    hint_->hide();
    // The name is normally preselected from the last login, so typing starts at the password.
    password_->setFocus();
}

LoginWindow::~LoginWindow() = default;

// Loads on the first showing rather than in the constructor, so creating the window reads nothing
// from the database. The flag is set before the read and whatever its result, so a later showing
// neither repeats a failed read nor adds the names twice.
void LoginWindow::setVisible(bool visible) {
    if (visible && !loaded_) {
        loaded_ = true;
        loadOperators();
    }
    QDialog::setVisible(visible);
}

void LoginWindow::loadOperators() {
    // The window's own connection, for the reads of the operators.
    bool read = false;
    {
        // The inner block ends this connection before the message below can wait for the operator.
        // The operators are loaded only if the database opened.
        store::Database db;
        read = store::openHomeDatabase(db, home_, databasePassword_) && login_->load(db);
    }
    if (!read)
        platform::say(QStringLiteral("读取操作员信息失败!"));
    // Also runs after a failed read, so the window still opens, with whatever names login_ has.
    users_->addItems(login_->names());
    const QString last =
        platform::IniFile(home_.configPath())
            .value(QStringLiteral("dl"), QStringLiteral("yh"), QStringLiteral("Admin"));
    const int at = users_->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Prefers the last user, then the first entry, then no selection. With three names and the
    // last user at index 2, 2 is chosen; if that user is no longer listed, 0; with an empty list,
    // -1.
    users_->setCurrentIndex(at >= 0 ? at : (users_->count() > 0 ? 0 : -1));
    hint_->setVisible(login_->adminHasEmptyPassword());
}

QString LoginWindow::loggedInUser() const {
    return user_;
}

bool LoginWindow::tooManyFailures() const {
    return tooManyFailures_;
}

void LoginWindow::keyPressEvent(QKeyEvent* event) {
    // Esc does not close the login: only "退出" or the close box end it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginWindow::logIn() {
    // Only the name is trimmed: " Admin " is tried as "Admin", while spaces in the password count
    // as typed.
    const QString name = users_->currentText().trimmed();
    const Login::Outcome outcome = login_->attempt(name, password_->text());
    switch (outcome) {
    case Login::Outcome::Success:
        // Replaces a password still kept as plain text, now that the typed one is known to be
        // right. This has to happen before the box is cleared, since it needs the typed text. If
        // the database does not open, the stored text stays as it was and the login goes on.
        if (login_->passwordStoredAsText(name)) {
            store::Database db;
            if (store::openHomeDatabase(db, home_, databasePassword_))
                hashPasswordStoredAsText(db, name, password_->text());
        }
        password_->clear();
        // The login stands; only the name offered next time is lost.
        if (platform::IniFile config(home_.configPath());
            !config.setValue(QStringLiteral("dl"), QStringLiteral("yh"), name))
            platform::say(config.notSavedMessage());
        // Set before accept(), so the name is there as soon as exec() returns.
        user_ = name;
        accept();
        return;
    case Login::Outcome::TooManyFailures:
        password_->clear();
        platform::say(Login::message(outcome));
        // Set before reject() for the same reason: the caller may ask tooManyFailures() right
        // after exec() returns.
        tooManyFailures_ = true;
        reject();
        return;
    case Login::Outcome::WrongPassword:
        // The name stays, and only the password has to be typed again.
        password_->clear();
        platform::say(Login::message(outcome));
        password_->setFocus();
        return;
    case Login::Outcome::NoName:
    case Login::Outcome::UnknownName:
        // Here the name is at fault, so the typed password is kept. Selecting the whole name lets
        // the next key replace it.
        platform::say(Login::message(outcome));
        users_->setFocus();
        users_->lineEdit()->selectAll();
        return;
    }
}

} // namespace auth
