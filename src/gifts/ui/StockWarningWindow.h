// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gifts/StockService.h"
#include "store/Session.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QStatusBar;
class QTreeWidget;

namespace gifts {

// "礼品库存警戒提醒": the gifts whose stock fell below a threshold. Can open by itself at
// start-up (Config.ini [tx] kc).
class StockWarningWindow : public QDialog {
    Q_OBJECT
public:
    explicit StockWarningWindow(const store::Session& session, QWidget* parent = nullptr);

private:
    void refill();
    void storeStartupChoice(bool open);
    void exportList();

    store::Session session_;
    StockService service_;
    QLineEdit* threshold_;
    QCheckBox* atStartup_;
    QTreeWidget* list_;
    QStatusBar* status_;
};

// Config.ini [tx] kc: "1" opens the window at start-up.
bool stockWarningAtStartup(const platform::DataHome& home);

} // namespace gifts
