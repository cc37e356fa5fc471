#pragma once

#include "store/Session.h"

#include <QDialog>

namespace auth {

// "操作员管理": operators with their state, description and 29 permissions.
class OperatorsWindow : public QDialog {
    Q_OBJECT
public:
    explicit OperatorsWindow(const store::Session& session, QWidget* parent = nullptr);
    ~OperatorsWindow() override;
};

} // namespace auth
