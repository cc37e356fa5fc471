// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audit/AuditLog.h"
#include "store/Session.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace store {
class SettingsListView;
}

namespace audit {

// "操作日志": the audit log as a settings-based list (column chooser, saved widths, header
// sort, EXCEL), newest first, filtered by the day range, the operator, the action and the
// card. The operator and action drop-downs offer the values the log holds and take a typed
// one as well.
class AuditLogWindow : public QDialog {
    Q_OBJECT
public:
    explicit AuditLogWindow(const store::Session& session, QWidget* parent = nullptr);

    store::SettingsListView* list() const { return list_; }
    // The conditions of the window's controls.
    AuditFilter filter() const;
    void search();

private:
    void fillChoices();
    void exportList();
    void showCount(qint64 rows);

    store::Session session_;
    QCheckBox* byDate_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* operator_ = nullptr;
    QComboBox* action_ = nullptr;
    QLineEdit* card_ = nullptr;
    store::SettingsListView* list_ = nullptr;
};

} // namespace audit
