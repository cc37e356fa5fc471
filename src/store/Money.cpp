// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Money.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace store {

namespace {

// 128-bit integers hold every product and scaled quotient of two 64-bit values exactly.
__extension__ typedef __int128 Wide;

bool inRange(Wide hundredths) {
    return hundredths <= Money::kMaxHundredths && hundredths >= -Money::kMaxHundredths;
}

Wide magnitude(Wide value) {
    return value < 0 ? -value : value;
}

// numerator ÷ denominator hundredths, rounded as asked; nullopt for a zero denominator or
// a result beyond the range.
std::optional<Money> quotient(Wide numerator, Wide denominator, Money::Rounding rounding) {
    if (denominator == 0)
        return std::nullopt;
    const bool whole =
        rounding == Money::Rounding::HalfUpWhole || rounding == Money::Rounding::TruncateWhole;
    const bool halfUp =
        rounding == Money::Rounding::HalfUpCents || rounding == Money::Rounding::HalfUpWhole;
    const Wide step = whole ? denominator * 100 : denominator;
    Wide q = numerator / step; // truncates toward zero
    const Wide r = numerator % step;
    if (halfUp && 2 * magnitude(r) >= magnitude(step))
        q += (numerator < 0) == (step < 0) ? 1 : -1;
    if (whole)
        q *= 100;
    if (!inRange(q))
        return std::nullopt;
    return Money::fromHundredths(static_cast<qint64>(q));
}

bool isAsciiDigit(QChar ch) {
    return ch >= u'0' && ch <= u'9';
}

QString digitsText(qint64 hundredths, bool fixed) {
    // The range is symmetric, so the magnitude always fits.
    const qint64 abs = hundredths < 0 ? -hundredths : hundredths;
    QString text = QString::number(abs / 100);
    const qint64 cents = abs % 100;
    if (fixed || cents != 0) {
        text += u'.';
        text += QString::number(cents).rightJustified(2, u'0');
        if (!fixed && text.endsWith(u'0'))
            text.chop(1);
    }
    if (hundredths < 0)
        text.prepend(u'-');
    return text;
}

} // namespace

std::optional<Money> Money::fromWhole(qint64 whole) {
    const Wide hundredths = Wide(whole) * 100;
    if (!inRange(hundredths))
        return std::nullopt;
    return fromHundredths(static_cast<qint64>(hundredths));
}

Fetched<Money> Money::parse(const QString& typed, const QString& title) {
    const QString text = typed.trimmed();
    const auto notNumber = [&title] { return Fetched<Money>::failure(title + u"必须是数字!"_s); };

    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype wholeStart = i;
    while (i < text.size() && isAsciiDigit(text.at(i)))
        ++i;
    const qsizetype wholeEnd = i;
    qsizetype fractionStart = i;
    qsizetype fractionEnd = i;
    if (i < text.size() && text.at(i) == u'.') {
        fractionStart = ++i;
        while (i < text.size() && isAsciiDigit(text.at(i)))
            ++i;
        fractionEnd = i;
    }
    if (i != text.size() || (wholeEnd == wholeStart && fractionEnd == fractionStart))
        return notNumber();

    // Whole part first; once it passes the range no further digit can bring it back.
    const Wide limit = Wide(kMaxHundredths) / 100 + 1;
    Wide whole = 0;
    for (qsizetype k = wholeStart; k < wholeEnd; ++k) {
        whole = whole * 10 + (text.at(k).unicode() - u'0');
        if (whole > limit)
            return Fetched<Money>::failure(title + u"数值过大!"_s);
    }
    Wide hundredths = whole * 100;
    const qsizetype fractionDigits = fractionEnd - fractionStart;
    for (qsizetype k = 0; k < 2; ++k) {
        const int digit = k < fractionDigits ? text.at(fractionStart + k).unicode() - u'0' : 0;
        hundredths += digit * (k == 0 ? 10 : 1);
    }
    // Half up on the exact digits: what follows the hundredths is at least one half
    // exactly when its first digit is 5 or more.
    if (fractionDigits > 2 && text.at(fractionStart + 2).unicode() - u'0' >= 5)
        hundredths += 1;
    if (!inRange(hundredths))
        return Fetched<Money>::failure(title + u"数值过大!"_s);
    return fromHundredths(static_cast<qint64>(negative ? -hundredths : hundredths));
}

std::optional<Money> Money::fromStored(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return fromWhole(stored.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong value = stored.toULongLong();
        if (value > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return fromWhole(static_cast<qint64>(value));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = stored.toDouble();
        if (!std::isfinite(value))
            return std::nullopt;
        const double scaled = value * 100.0;
        // 2^63: the first double beyond the range.
        if (std::fabs(scaled) >= 9223372036854775808.0)
            return std::nullopt;
        double nearest = std::round(scaled); // halves away from zero
        if (std::fabs(scaled - nearest) == 0.5) {
            // The product itself was rounded onto the half; its exact error says on which
            // side of the half the stored value lies.
            const double error = std::fma(value, 100.0, -scaled);
            if (scaled > 0 && error < 0)
                nearest -= 1;
            else if (scaled < 0 && error > 0)
                nearest += 1;
        }
        if (std::fabs(nearest) > double(kMaxHundredths))
            return std::nullopt;
        return fromHundredths(static_cast<qint64>(nearest));
    }
    case QMetaType::QString: {
        const Fetched<Money> parsed = parse(stored.toString());
        if (!parsed)
            return std::nullopt;
        return *parsed;
    }
    default:
        return std::nullopt;
    }
}

double Money::toStored() const {
    // The division rounds once: the stored double is the one nearest to the decimal value.
    return static_cast<double>(hundredths_) / 100.0;
}

QString Money::text() const {
    return digitsText(hundredths_, false);
}

QString Money::fixedText() const {
    return digitsText(hundredths_, true);
}

std::optional<Money> Money::plus(Money other) const {
    const Wide total = Wide(hundredths_) + other.hundredths_;
    if (!inRange(total))
        return std::nullopt;
    return fromHundredths(static_cast<qint64>(total));
}

std::optional<Money> Money::minus(Money other) const {
    return plus(-other);
}

std::optional<Money> Money::sum(std::initializer_list<Money> values) {
    return sumOf(values);
}

Money Money::rounded(Rounding rounding) const {
    // Rounding the extreme values to a whole number stays inside the range: their last
    // two digits are 07.
    return *quotient(hundredths_, 1, rounding);
}

std::optional<Money> Money::dividedBy(Money ratio, Rounding rounding) const {
    // (a / 100) ÷ (b / 100) = a ÷ b, which is (a × 100 ÷ b) hundredths.
    return quotient(Wide(hundredths_) * 100, ratio.hundredths_, rounding);
}

std::optional<Money> Money::percent(Money rate, Rounding rounding) const {
    // (p / 100) × (t / 100) ÷ 100 = p × t ÷ 10000 hundredths.
    return quotient(Wide(hundredths_) * rate.hundredths_, 10000, rounding);
}

} // namespace store
