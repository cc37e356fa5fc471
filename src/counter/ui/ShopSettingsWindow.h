// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/ShopSettingsService.h"
#include "store/Session.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace counter {

// "店铺名称及小票打印设置": the shop name, scrolling text, background picture and the
// receipt printer settings, with a test print.
class ShopSettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit ShopSettingsWindow(const store::Session& session, QWidget* parent = nullptr);

private:
    void fill(const ShopSettingsRow& row);
    ShopSettingsForm form() const;
    void choosePicture();
    void save();
    void testPrint();

    ShopSettingsService service_;
    QLineEdit* shopName_;
    QPlainTextEdit* scrollText_;
    QLineEdit* picture_;
    QComboBox* printers_;
    QComboBox* widths_;
    QPlainTextEdit* footer_;
    QLineEdit* copies_;
    QCheckBox* printing_;
    QPushButton* save_;
};

} // namespace counter
