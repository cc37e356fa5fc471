#include "store/Text.h"

#include <cmath>

namespace store {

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
    return QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0'));
}

QString numberText(double value) {
    if (!std::isfinite(value))
        return QString();
    // Fifteen significant digits drop the binary noise of sums such as 0.1 + 0.2.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    QString text = QString::number(rounded, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

QString cellText(const QVariant& value, ColumnType type) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (type) {
    case ColumnType::Number:
        return numberText(value.toDouble());
    case ColumnType::YesNo:
        return value.toLongLong() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    case ColumnType::Date:
        return value.toString().left(10);
    default:
        return value.toString();
    }
}

} // namespace store
