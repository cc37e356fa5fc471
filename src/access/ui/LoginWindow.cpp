#include "access/ui/LoginWindow.h"

#include "access/Login.h"
#include "access/ui/Pictures.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "store/Database.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace auth {

namespace {
constexpr int windowWidth = 414;
constexpr int windowHeight = 252;
constexpr int headerHeight = 96;
} // namespace

LoginWindow::LoginWindow(const platform::DataHome& home, const QByteArray& databasePassword,
                         QWidget* parent)
    : QDialog(parent), home_(home), login_(std::make_unique<Login>()) {
    setWindowTitle(QStringLiteral("系统登录"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(windowWidth, windowHeight);
    setModal(true);

    auto* header = new QLabel(this);
    header->setObjectName(QStringLiteral("图片框1"));
    header->setGeometry(0, 0, windowWidth, headerHeight);
    header->setPixmap(pictures::loginHeader(QSize(windowWidth, headerHeight)));

    auto* title = new QLabel(QStringLiteral("会员积分管理系统"), this);
    title->setObjectName(QStringLiteral("透明标签4"));
    title->setAttribute(Qt::WA_TranslucentBackground);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setGeometry(24, 26, 280, 40);

    auto* userLabel = new QLabel(QStringLiteral("用户姓名"), this);
    userLabel->setObjectName(QStringLiteral("标签3"));
    userLabel->setGeometry(86, 114, 60, 24);

    users_ = new QComboBox(this);
    users_->setObjectName(QStringLiteral("组合框1"));
    users_->setEditable(true);
    users_->setInsertPolicy(QComboBox::NoInsert);
    users_->setGeometry(150, 114, 176, 24);

    auto* passwordLabel = new QLabel(QStringLiteral("用户口令"), this);
    passwordLabel->setObjectName(QStringLiteral("标签4"));
    passwordLabel->setGeometry(86, 148, 60, 24);

    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("密码编辑框"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setGeometry(150, 148, 176, 24);

    auto* loginButton = new QPushButton(QStringLiteral("登录"), this);
    loginButton->setObjectName(QStringLiteral("登录超级按钮"));
    loginButton->setGeometry(150, 186, 80, 28);
    loginButton->setDefault(true);

    auto* quitButton = new QPushButton(QStringLiteral("退出"), this);
    quitButton->setObjectName(QStringLiteral("退出超级按钮"));
    quitButton->setGeometry(246, 186, 80, 28);
    quitButton->setAutoDefault(false);

    hint_ = new QLabel(QStringLiteral("系统管理员Admin 密码为空"), this);
    hint_->setObjectName(QStringLiteral("标签1"));
    hint_->setGeometry(8, 226, 220, 20);
    hint_->setStyleSheet(QStringLiteral("color: #505050;"));

    auto* progress = new QLabel(this);
    progress->setObjectName(QStringLiteral("进度图片框"));
    progress->setGeometry(340, 230, 64, 14);
    progress->hide();

    setTabOrder(users_, password_);
    setTabOrder(password_, loginButton);
    setTabOrder(loginButton, quitButton);
    new platform::EnterMovesFocus(users_, password_);
    if (users_->lineEdit() != nullptr)
        new platform::EnterMovesFocus(users_->lineEdit(), password_);

    connect(loginButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(quitButton, &QPushButton::clicked, this, &QDialog::reject);

    // The window's own connection, for the reads of the operators only.
    {
        store::Database db;
        if (db.open(home_.databasePath(), databasePassword))
            login_->load(db);
    }
    users_->addItems(login_->names());
    const QString last =
        platform::IniFile(home_.configPath())
            .value(QStringLiteral("dl"), QStringLiteral("yh"), QStringLiteral("Admin"));
    const int at = users_->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive);
    users_->setCurrentIndex(at >= 0 ? at : (users_->count() > 0 ? 0 : -1));
    hint_->setVisible(login_->adminHasEmptyPassword());
    password_->setFocus();
}

LoginWindow::~LoginWindow() = default;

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
    const QString name = users_->currentText().trimmed();
    const Login::Outcome outcome = login_->attempt(name, password_->text());
    switch (outcome) {
    case Login::Outcome::Success:
        password_->clear();
        platform::IniFile(home_.configPath())
            .setValue(QStringLiteral("dl"), QStringLiteral("yh"), name);
        user_ = name;
        accept();
        return;
    case Login::Outcome::TooManyFailures:
        password_->clear();
        platform::say(Login::message(outcome));
        tooManyFailures_ = true;
        reject();
        return;
    case Login::Outcome::WrongPassword:
        password_->clear();
        platform::say(Login::message(outcome));
        password_->setFocus();
        return;
    case Login::Outcome::NoName:
    case Login::Outcome::UnknownName:
        platform::say(Login::message(outcome));
        users_->setFocus();
        users_->lineEdit()->selectAll();
        return;
    }
}

} // namespace auth
