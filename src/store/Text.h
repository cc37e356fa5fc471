// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace store {

// "yyyy-mm-dd hh:mm:ss", zero-padded, 24-hour clock.
QString timestampText(const QDate& date, const QTime& time);
QString timestampText(const QDateTime& at);

// Ten decimal digits with leading zeros.
QString documentNumber(qint64 number);

// A stored number as plain decimal text, rounded to the nearest hundredth like every
// amount read from a number column: 9.5, 3.33, 100. See store::Money::text().
QString numberText(const QVariant& stored);
QString numberText(double stored);

// The text a list cell shows for a stored value of the given column type: numbers as
// numberText, yes/no as "是"/"否", dates as yyyy-mm-dd.
QString cellText(const QVariant& value, ColumnType type);

} // namespace store
