// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class Sheet;
}
namespace store {
class Database;
}

namespace members {

// One member field an import fills: its column of hy and its title in the member list.
struct ImportField {
    QString column; // zdm
    QString title;  // btm
};

// How an import ended.
struct ImportOutcome {
    qint64 imported = 0; // members stored
    int failedRow = 0;   // the spreadsheet row (from 1) that stopped the import; 0: none did
    QString reason;      // what was wrong with that row
    bool ok() const { return failedRow == 0; }
};

// The member import from a spreadsheet: data rows from row 2 of the first worksheet, one
// member each, with the sheet column chosen for every field. Cell texts are converted by the
// field's kind:
//  - text: without surrounding blanks;
//  - numbers (points, commission): decimal text, empty is 0;
//  - dates (birthday, start date): an Excel day serial or yyyy-mm-dd (also yyyy/m/d, a time
//    after it is ignored), empty is no date;
//  - the verbal-loss flag: 是/否, true/false, 1/0, empty is 否;
//  - the birthday kind: 公历/农历/无; empty is 公历 when a birthday is given, else 无.
// A row whose values cannot be stored, or whose card number is empty, held by a member
// (also one imported before it) or replaced (dead), stops the import; the rows before it
// stay.
class MemberImport {
public:
    explicit MemberImport(store::Database& db) : db_(db) {}

    // The target fields: the member list settings (key hy) by their number bh, only those
    // naming a column of hy. "读取显示列失败!请退出重试" when they cannot be read.
    store::Fetched<QList<ImportField>> fields();

    // Imports rows 2 … sheet.rowCount(). `mapping[i]` is the sheet column (from 0) of
    // fields[i], or -1 when none is chosen (the field is left empty). `progress` hears each
    // spreadsheet row number before the row is read, and the last row number.
    ImportOutcome run(const platform::Sheet& sheet, const QList<ImportField>& fields,
                      const QList<int>& mapping,
                      const std::function<void(int row, int lastRow)>& progress = {});

    // Writes the import template at `path`: an empty sheet whose row 1 holds the fields'
    // titles. Empty on success, else the reason.
    static QString writeTemplate(const QString& path, const QList<ImportField>& fields);

    // "数据导入出错，错误代码：11\r\n\r\n请检查Excel表格行：" + row, shown with the title "出错".
    static QString rowFailedMessage(int row);
    static QString rowFailedTitle();
    static QString finishedMessage(); // "导入完成！"

    // The conversions, for the window's checks and the tests. nullopt: not a value of the kind.
    static std::optional<QDate> parseDate(const QString& text);
    static std::optional<bool> parseFlag(const QString& text);

private:
    store::Database& db_;
};

} // namespace members
