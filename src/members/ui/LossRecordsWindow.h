// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QStatusBar;

namespace store {
class ListQuery;
class SettingsListView;
} // namespace store

namespace members {

// "口头挂失记录" (table ktgs) or "全部挂失历史记录" (table zsgs): a settings-based list with an
// exact-match quick search, opened with all rows or with the rows of one card.
class LossRecordsWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { VerbalLosses, Replacements };

    LossRecordsWindow(const store::Session& session, Kind kind,
                      const std::optional<QString>& card = std::nullopt, QWidget* parent = nullptr);

    store::SettingsListView* list() const { return list_; }

private:
    void load(const store::ListQuery& query);
    void search();
    void showRowCount(qint64 rows);

    store::Session session_;
    Kind kind_;
    store::SettingsListView* list_;
    QComboBox* field_;
    QLineEdit* text_;
    QStatusBar* status_;
};

} // namespace members
