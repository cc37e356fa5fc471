// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DataHome.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace auth {

class Login;

// "系统登录": opens its own connection to the database for its reads of the operators when
// it is first shown, and again after a successful login when the operator's password is
// still stored as typed (it is then stored hashed). exec() returns Accepted after a successful
// login (loggedInUser() names the operator) and Rejected when nobody logged in; tooManyFailures()
// tells that the wrong-password limit ended it.
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    LoginWindow(const platform::DataHome& home, const QByteArray& databasePassword,
                QWidget* parent = nullptr);
    ~LoginWindow() override;

    QString loggedInUser() const;
    bool tooManyFailures() const;

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadOperators();
    void logIn();

    platform::DataHome home_;
    QByteArray databasePassword_;
    bool loaded_ = false;
    std::unique_ptr<Login> login_;
    QString user_;
    bool tooManyFailures_ = false;

    QComboBox* users_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace auth
