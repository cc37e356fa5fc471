// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QString>
#include <QVariant>

#include <compare>
#include <initializer_list>
#include <limits>
#include <optional>

namespace store {

// Points and money: an exact number of hundredths in 64 bits. One type serves both, since
// points are money divided by a category's ratio and both keep two decimal places.
//
// Every value stays within ±(2^63 − 1) hundredths; any step whose exact result lies outside
// gives nullopt instead of wrapping. Rounding "half up" means half away from zero: 0.005
// becomes 0.01 and −0.005 becomes −0.01.
class Money {
public:
    static constexpr qint64 kMaxHundredths = std::numeric_limits<qint64>::max();
    // Below 10^13 a number column's double lies within a fraction of a hundredth of every
    // value, so it reads back exactly; services refuse to write larger values.
    static constexpr qint64 kMaxStoredHundredths = 999'999'999'999'999; // 9999999999999.99

    // How an exact quotient becomes a stored value.
    enum class Rounding {
        HalfUpCents,   // nearest hundredth, halves away from zero
        TruncateCents, // drop what lies beyond the hundredths
        HalfUpWhole,   // nearest whole number, halves away from zero
        TruncateWhole, // drop the fraction
    };

    constexpr Money() = default;

    // Exact constructors. Whole numbers beyond the range give nullopt; the one 64-bit value
    // outside the range, −2^63 hundredths, becomes its nearest neighbour inside.
    static constexpr Money fromHundredths(qint64 hundredths) {
        return Money(hundredths == std::numeric_limits<qint64>::min() ? -kMaxHundredths
                                                                      : hundredths);
    }
    static std::optional<Money> fromWhole(qint64 whole);

    // Text the operator typed: an optional sign, digits and at most one decimal point
    // ("12", "-3.5", ".25", "5."), blanks around it allowed. More than two decimals round
    // half up on the exact digits ("0.125" → 0.13). Exponents, separators, "inf" and "nan"
    // are refused: "<title>必须是数字!"; a value beyond the range: "<title>数值过大!".
    static Fetched<Money> parse(const QString& text, const QString& title = {});

    // The one way in from a number column: a double (or integer) rounded half up to the
    // nearest hundredth. nullopt for null, text that is no number, infinities and values
    // beyond the range.
    static std::optional<Money> fromStored(const QVariant& stored);
    // The one way out to a number column: the double nearest to the exact hundredths. It
    // reads back as the same value whenever fitsStored().
    double toStored() const;
    bool fitsStored() const {
        return hundredths_ <= kMaxStoredHundredths && hundredths_ >= -kMaxStoredHundredths;
    }

    qint64 hundredths() const { return hundredths_; }
    bool isZero() const { return hundredths_ == 0; }
    bool isNegative() const { return hundredths_ < 0; }

    // Plain decimal text without trailing zeros: "9.5", "3.33", "100", "-0.01".
    QString text() const;
    // Always two places, for money boxes: "9.50", "100.00".
    QString fixedText() const;

    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr bool operator==(Money, Money) = default;
    constexpr Money operator-() const { return Money(-hundredths_); }

    std::optional<Money> plus(Money other) const;
    std::optional<Money> minus(Money other) const;
    // The sum of all values; nullopt when it leaves the range.
    static std::optional<Money> sum(std::initializer_list<Money> values);
    template <typename Range> static std::optional<Money> sumOf(const Range& values) {
        Money total;
        for (const Money value : values) {
            const std::optional<Money> next = total.plus(value);
            if (!next)
                return std::nullopt;
            total = *next;
        }
        return total;
    }

    // This value rounded to a whole number or kept at two places.
    Money rounded(Rounding rounding) const;
    // this ÷ ratio, exact before rounding: the points an amount earns when `ratio` yuan
    // earn one point. nullopt for a zero ratio or a result beyond the range.
    std::optional<Money> dividedBy(Money ratio, Rounding rounding) const;
    // this × rate ÷ 100, exact before rounding: a commission of `rate` per cent.
    std::optional<Money> percent(Money rate, Rounding rounding = Rounding::HalfUpCents) const;

private:
    constexpr explicit Money(qint64 hundredths) : hundredths_(hundredths) {}

    qint64 hundredths_ = 0;
};

} // namespace store
