#pragma once

#include "store/Session.h"

#include <QDialog>

namespace members {

// "会员卡类别设置": lists the card categories, adds new ones, opens "修改卡类别".
class CategoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit CategoryWindow(const store::Session& session, QWidget* parent = nullptr);
    ~CategoryWindow() override;
};

} // namespace members
