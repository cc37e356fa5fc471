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

// "系统登录": opens its own connection to the database for its reads of the operators.
// exec() returns Accepted after a successful login (loggedInUser() names the operator)
// and Rejected when nobody logged in; tooManyFailures() tells that the wrong-password limit
// ended it.
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    LoginWindow(const platform::DataHome& home, const QByteArray& databasePassword,
                QWidget* parent = nullptr);
    ~LoginWindow() override;

    QString loggedInUser() const;
    bool tooManyFailures() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void logIn();

    platform::DataHome home_;
    std::unique_ptr<Login> login_;
    QString user_;
    bool tooManyFailures_ = false;

    QComboBox* users_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace auth
