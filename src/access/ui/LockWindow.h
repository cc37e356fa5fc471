#pragma once

#include "store/Session.h"

#include <QDialog>

namespace auth {

// "锁定系统": covers the program until the logged-in operator's password is typed. No
// close box, Esc ignored; exec() returns only after the right password.
class LockWindow : public QDialog {
    Q_OBJECT
public:
    explicit LockWindow(const store::Session& session, QWidget* parent = nullptr);
    ~LockWindow() override;
};

} // namespace auth
