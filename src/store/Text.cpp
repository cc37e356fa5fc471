// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Text.h"

#include "store/Money.h"

namespace store {

// Turns stored values, dates and numbers into display text. cellText picks the form by column type
// and sends Number columns through numberText, which parses with Money and falls back to the raw
// text.
QString timestampText(const QDate& date, const QTime& time) {
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString timestampText(const QDateTime& at) {
    return timestampText(at.date(), at.time());
}

QString documentNumber(qint64 number) {
    // Pads but never cuts: 42 gives 0000000042, while a number of eleven digits keeps all eleven.
    return QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0'));
}

QString numberText(const QVariant& stored) {
    if (const std::optional<Money> value = Money::fromStored(stored))
        return value->text();
    // Not an amount this program writes (text, an infinity, beyond the range): shown as it
    // is stored rather than hidden.
    return stored.toString();
}

QString numberText(double value) {
    return numberText(QVariant(value));
}

QString cellText(const QVariant& value, ColumnType type) {
    // Without this a null YesNo value would convert to 0 and read as "否"; it shows as an empty
    // cell instead.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (type) {
    case ColumnType::Number:
        return numberText(value);
    case ColumnType::Fen:
        // The column holds whole hundredths, so 950 becomes 9.5.
        return Money::fromHundredths(value.toLongLong()).text();
    case ColumnType::YesNo:
        return value.toLongLong() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    case ColumnType::Date:
        // Drops a time part: "2024-03-05 14:07:09" shows as "2024-03-05".
        return value.toString().left(10);
    default:
        return value.toString();
    }
}

} // namespace store
