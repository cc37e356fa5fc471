// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QString>

#include <optional>

namespace store {

class Database;

// Fails with "<title>重复,已经存在'<value>',请重新输入!" when another row of `table` holds
// `value` in `column` (empty values never count; operator names, category names and card
// numbers compare without regard to the case of ASCII letters). `excludeId` leaves out the
// row being edited. `table` and `column` must be the program's own constants. When the
// check cannot run it fails with "读取数据失败，无法检查<title>是否重复。".
Result checkUnique(Database& db, const QString& title, const QString& table, const QString& column,
                   const QString& value, std::optional<qint64> excludeId = std::nullopt);

QString duplicateMessage(const QString& title, const QString& value);
QString uniqueCheckFailedMessage(const QString& title);

// Names that stand on one line (operator, category, card number, member name) refuse
// control characters such as a newline, tab or carriage return:
// "<title>不能包含换行符、制表符等控制字符!".
Result checkSingleLine(const QString& title, const QString& value);

} // namespace store
