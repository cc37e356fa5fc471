#pragma once

#include "platform/DataHome.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

namespace auth {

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
};

} // namespace auth
