// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gifts/StockService.h"
#include "store/Session.h"

#include <QDialog>

class QComboBox;

namespace store {
class SettingsListView;
}

namespace gifts {

// "礼品库存查询": the gift stock list with search, delete and export.
class StockQueryWindow : public QDialog {
    Q_OBJECT
public:
    explicit StockQueryWindow(const store::Session& session, QWidget* parent = nullptr);

private:
    void load(const store::ListQuery& query);
    void search();
    void showAll();
    void remove();
    void exportList();

    store::Session session_;
    StockService service_;
    QComboBox* name_;
    QComboBox* unit_;
    store::SettingsListView* list_;
};

} // namespace gifts
