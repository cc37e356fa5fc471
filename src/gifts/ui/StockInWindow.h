// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gifts/StockService.h"
#include "store/Session.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace gifts {

// "礼品入库": records a delivery of gifts and adds it to the stock.
class StockInWindow : public QDialog {
    Q_OBJECT
public:
    explicit StockInWindow(const store::Session& session, QWidget* parent = nullptr);

private:
    void fillLists();
    void save();

    store::Session session_;
    StockService service_;
    QDateEdit* date_;
    QComboBox* name_;
    QComboBox* unit_;
    QLineEdit* quantity_;
    QLineEdit* points_;
    QPlainTextEdit* remark_;
};

} // namespace gifts
