// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"

#include <QDialog>
#include <QPixmap>

class QLineEdit;

namespace auth {

// "锁定系统": covers the program until the logged-in operator's password is typed. No
// close box, Esc ignored; exec() returns only after the right password.
class LockWindow : public QDialog {
    Q_OBJECT
public:
    explicit LockWindow(const store::Session& session, QWidget* parent = nullptr);
    ~LockWindow() override;

    bool isUnlocked() const { return unlocked_; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void unlock();

    store::Session session_;
    QPixmap background_;
    QLineEdit* password_ = nullptr;
    bool unlocked_ = false;
};

} // namespace auth
