// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Database.h"
#include "store/Result.h"
#include "store/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace store {

// One shown column of a settings-based list, as read from lbsz.
struct ListColumn {
    QString column; // zdm, checked against the table's known columns
    QString title;  // btm
    int width = 0;  // lk
    ColumnType type = ColumnType::Text;
};

// One entry of the column chooser: an lbsz row of the key, shown or not.
struct ColumnChoice {
    QString title; // btm
    bool shown = false;
};

// The width of one list column, addressed by its title.
struct ColumnWidth {
    QString title;
    int width = 0;
};

// The eleven settings-based lists; each key is the name of the table it shows.
const QStringList& listKeys();
bool isListKey(const QString& key);

// The shown columns of a list (xs = 1, by wz). Rows whose zdm is not a column of the key's
// table are left out, so they never reach a statement. Empty when the key has no shown
// column; a failure (columnsReadFailedMessage) for a key that is not a list key or when lbsz
// cannot be read.
Fetched<QList<ListColumn>> shownListColumns(Database& db, const QString& key);

// Every lbsz row of the key in its fixed order (bh), for the column chooser; a failure when
// lbsz cannot be read.
Fetched<QList<ColumnChoice>> columnChoices(Database& db, const QString& key);

// Stores the chooser's choice: for each entry from the top, xs and wz = its position
// (from 1), all in one transaction. Refuses a choice without a shown column.
Result storeColumnChoices(Database& db, const QString& key, const QList<ColumnChoice>& choices);

// Stores the current widths of a list's columns, all or none.
Result saveColumnWidths(Database& db, const QString& key, const QList<ColumnWidth>& widths);

// Writes the lbsz rows a new database has for each of `keys` that has none yet (an older
// file meeting a list it did not have), inside the caller's transaction. False when a
// statement fails.
bool addMissingListColumns(Database& db, const QStringList& keys);

// Messages of the list settings.
QString noShownColumnMessage();     // "请至少选择一列显示!"
QString choiceFailedMessage();      // "保存显示列失败!请退出重试"
QString widthsFailedMessage();      // "保存列宽失败!请退出重试"
QString widthsSavedMessage();       // "保存列宽成功!"
QString columnsReadFailedMessage(); // "读取显示列失败!请退出重试"

} // namespace store
