#pragma once

#include "store/Session.h"

#include <QDialog>

namespace auth {

// "修改口令": changes the logged-in operator's password.
class PasswordWindow : public QDialog {
    Q_OBJECT
public:
    explicit PasswordWindow(const store::Session& session, QWidget* parent = nullptr);
    ~PasswordWindow() override;
};

} // namespace auth
