// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"

#include <QDialog>

class QLineEdit;

namespace auth {

// "修改口令": changes the logged-in operator's password.
class PasswordWindow : public QDialog {
    Q_OBJECT
public:
    explicit PasswordWindow(const store::Session& session, QWidget* parent = nullptr);
    ~PasswordWindow() override;

private:
    void save();

    store::Session session_;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
};

} // namespace auth
