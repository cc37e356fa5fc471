// SPDX-License-Identifier: GPL-3.0-or-later
// The lunar converter at and beyond its bounds: any solar day and any lunar date, both
// directions. Inside the covered days every conversion goes back to where it started;
// outside them the answer is "none", never a day of another year.
#include "platform/Lunar.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename T> T take(const uint8_t*& data, size_t& size) {
    T value{};
    const size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::LunarDate;
    const QDate first = platform::lunarFirstDay();
    const QDate last = platform::lunarLastDay();

    // A solar day: the first eight bytes as a day offset from the first covered day, kept
    // within what QDate holds.
    const qint64 shift = take<qint64>(data, size) % (qint64(1) << 40);
    const QDate solar = QDate::fromJulianDay(first.toJulianDay() + shift);
    const std::optional<LunarDate> lunar = platform::toLunar(solar);
    const bool covered = solar.isValid() && solar >= first && solar <= last;
    check(lunar.has_value() == covered);
    if (lunar) {
        check(lunar->month >= 1 && lunar->month <= 12);
        check(lunar->day >= 1 && lunar->day <= 30);
        check(!lunar->leap || platform::leapMonth(lunar->year) == lunar->month);
        check(lunar->day <= platform::monthDays(lunar->year, lunar->month, lunar->leap));
        check(platform::toSolar(*lunar) == solar);
        check(!platform::monthDayText(*lunar).isEmpty());
    }

    // A lunar date from the next bytes, in and far out of range.
    LunarDate any;
    any.year = take<int>(data, size);
    any.month = take<int>(data, size);
    any.day = take<int>(data, size);
    any.leap = take<uint8_t>(data, size) & 1;
    // Half the inputs folded near the covered years, where the interesting bounds are.
    if (take<uint8_t>(data, size) & 1) {
        any.year = 1895 + int(unsigned(any.year) % 215);
        any.month = -1 + int(unsigned(any.month) % 15);
        any.day = -1 + int(unsigned(any.day) % 33);
    }
    const int days = platform::monthDays(any.year, any.month, any.leap);
    check(days == 0 || days == 29 || days == 30);
    const int leap = platform::leapMonth(any.year);
    check(leap >= 0 && leap <= 12);
    const QDate back = platform::toSolar(any);
    if (back.isValid()) {
        check(back >= first && back <= last);
        check(days != 0 && any.day >= 1 && any.day <= days);
        check(platform::toLunar(back) == any);
    } else {
        // Refused only when the date does not exist or lies beyond the last covered day.
        check(days == 0 || any.day < 1 || any.day > days || any.year == last.year());
    }
    (void)platform::monthDayText(any);
    return 0;
}
