// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/History.h"
#include "store/Session.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;

namespace store {
class SettingsListView;
}

namespace reports {

// "礼品入库历史记录" and "礼品使用历史记录": the gift stock-in and usage records, newest
// date first, by date range, gift name and packing unit.
class GiftHistoryWindow : public QDialog {
    Q_OBJECT
public:
    GiftHistoryWindow(const store::Session& session, GiftHistoryKind kind,
                      QWidget* parent = nullptr);

    store::SettingsListView* list() const { return list_; }

private:
    void search();
    void showAll();
    void exportList();

    store::Session session_;
    GiftHistoryKind kind_;
    QCheckBox* byDate_;
    QDateEdit* from_;
    QDateEdit* to_;
    QComboBox* name_;
    QComboBox* unit_;
    store::SettingsListView* list_;
};

} // namespace reports
