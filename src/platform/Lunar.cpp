// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Lunar.h"

#include <array>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// One lunar year: the solar month and day of its first day, its leap month (0: none) and
// the lengths of its months in calendar order, the leap month right after the month it
// repeats: bit i set means the (i+1)-th month of the year has 30 days, clear 29.
//
// Worked out from the new moons and solar terms at 120° E. The last month of 2100 begins on
// 2100-12-31, the last covered day, so its length does not matter here.
struct YearInfo {
    // This is 1 or 2 in every row: the first days run from 21 January to 20 February, so a lunar
    // year begins in the solar year of the same number.
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t leap;
    // Bits 0 to 11 are used, and bit 12 too in a leap year. For 2020, 0x152e is 1 0101 0010 1110
    // in binary: from bit 0 up the months have 29, 30, 30, 30 and 29 days, the fifth being the
    // leap month 4.
    std::uint16_t longMonths;
};

constexpr int kFirstYear = 1901;
// Rows are found by position, so they must follow each other without a gap. The months of a row
// must add up to the days until the next row's first day: 2020 has 13 months, 7 of them long, so
// 13 × 29 + 7 = 384 days lead from 2020-01-25 to 2021-02-12.
constexpr std::array<YearInfo, 200> kYears{{
    {2, 19, 0, 0x0752},  // 1901
    {2, 8, 0, 0x0ea5},   // 1902
    {1, 29, 5, 0x164a},  // 1903
    {2, 16, 0, 0x064b},  // 1904
    {2, 4, 0, 0x0a9b},   // 1905
    {1, 25, 4, 0x1556},  // 1906
    {2, 13, 0, 0x056a},  // 1907
    {2, 2, 0, 0x0b59},   // 1908
    {1, 22, 2, 0x1752},  // 1909
    {2, 10, 0, 0x0752},  // 1910
    {1, 30, 6, 0x1b25},  // 1911
    {2, 18, 0, 0x0b25},  // 1912
    {2, 6, 0, 0x0a4b},   // 1913
    {1, 26, 5, 0x14ab},  // 1914
    {2, 14, 0, 0x02ad},  // 1915
    {2, 3, 0, 0x056b},   // 1916
    {1, 23, 2, 0x0b69},  // 1917
    {2, 11, 0, 0x0da9},  // 1918
    {2, 1, 7, 0x1d92},   // 1919
    {2, 20, 0, 0x0e92},  // 1920
    {2, 8, 0, 0x0d25},   // 1921
    {1, 28, 5, 0x1a4d},  // 1922
    {2, 16, 0, 0x0a56},  // 1923
    {2, 5, 0, 0x02b6},   // 1924
    {1, 24, 4, 0x15b5},  // 1925
    {2, 13, 0, 0x06d4},  // 1926
    {2, 2, 0, 0x0ea9},   // 1927
    {1, 23, 2, 0x1e92},  // 1928
    {2, 10, 0, 0x0e92},  // 1929
    {1, 30, 6, 0x0d26},  // 1930
    {2, 17, 0, 0x052b},  // 1931
    {2, 6, 0, 0x0a57},   // 1932
    {1, 26, 5, 0x12b6},  // 1933
    {2, 14, 0, 0x0b5a},  // 1934
    {2, 4, 0, 0x06d4},   // 1935
    {1, 24, 3, 0x0ec9},  // 1936
    {2, 11, 0, 0x0749},  // 1937
    {1, 31, 7, 0x1693},  // 1938
    {2, 19, 0, 0x0a93},  // 1939
    {2, 8, 0, 0x052b},   // 1940
    {1, 27, 6, 0x0a5b},  // 1941
    {2, 15, 0, 0x0aad},  // 1942
    {2, 5, 0, 0x056a},   // 1943
    {1, 25, 4, 0x1b55},  // 1944
    {2, 13, 0, 0x0ba4},  // 1945
    {2, 2, 0, 0x0b49},   // 1946
    {1, 22, 2, 0x1a93},  // 1947
    {2, 10, 0, 0x0a95},  // 1948
    {1, 29, 7, 0x152d},  // 1949
    {2, 17, 0, 0x0536},  // 1950
    {2, 6, 0, 0x0aad},   // 1951
    {1, 27, 5, 0x15aa},  // 1952
    {2, 14, 0, 0x05b2},  // 1953
    {2, 3, 0, 0x0da5},   // 1954
    {1, 24, 3, 0x1d4a},  // 1955
    {2, 12, 0, 0x0d4a},  // 1956
    {1, 31, 8, 0x0a95},  // 1957
    {2, 18, 0, 0x0a97},  // 1958
    {2, 8, 0, 0x0556},   // 1959
    {1, 28, 6, 0x0ab5},  // 1960
    {2, 15, 0, 0x0ad5},  // 1961
    {2, 5, 0, 0x06d2},   // 1962
    {1, 25, 4, 0x0ea5},  // 1963
    {2, 13, 0, 0x0ea5},  // 1964
    {2, 2, 0, 0x064a},   // 1965
    {1, 21, 3, 0x0c97},  // 1966
    {2, 9, 0, 0x0a9b},   // 1967
    {1, 30, 7, 0x155a},  // 1968
    {2, 17, 0, 0x056a},  // 1969
    {2, 6, 0, 0x0b69},   // 1970
    {1, 27, 5, 0x1752},  // 1971
    {2, 15, 0, 0x0b52},  // 1972
    {2, 3, 0, 0x0b25},   // 1973
    {1, 23, 4, 0x164b},  // 1974
    {2, 11, 0, 0x0a4b},  // 1975
    {1, 31, 8, 0x14ab},  // 1976
    {2, 18, 0, 0x02ad},  // 1977
    {2, 7, 0, 0x056d},   // 1978
    {1, 28, 6, 0x0b69},  // 1979
    {2, 16, 0, 0x0da9},  // 1980
    {2, 5, 0, 0x0d92},   // 1981
    {1, 25, 4, 0x1d25},  // 1982
    {2, 13, 0, 0x0d25},  // 1983
    {2, 2, 10, 0x1a4d},  // 1984
    {2, 20, 0, 0x0a56},  // 1985
    {2, 9, 0, 0x02b6},   // 1986
    {1, 29, 6, 0x05b5},  // 1987
    {2, 17, 0, 0x06d5},  // 1988
    {2, 6, 0, 0x0ea9},   // 1989
    {1, 27, 5, 0x1e92},  // 1990
    {2, 15, 0, 0x0e92},  // 1991
    {2, 4, 0, 0x0d26},   // 1992
    {1, 23, 3, 0x0a56},  // 1993
    {2, 10, 0, 0x0a57},  // 1994
    {1, 31, 8, 0x14d6},  // 1995
    {2, 19, 0, 0x035a},  // 1996
    {2, 7, 0, 0x06d5},   // 1997
    {1, 28, 5, 0x16c9},  // 1998
    {2, 16, 0, 0x0749},  // 1999
    {2, 5, 0, 0x0693},   // 2000
    {1, 24, 4, 0x152b},  // 2001
    {2, 12, 0, 0x052b},  // 2002
    {2, 1, 0, 0x0a5b},   // 2003
    {1, 22, 2, 0x155a},  // 2004
    {2, 9, 0, 0x056a},   // 2005
    {1, 29, 7, 0x1b55},  // 2006
    {2, 18, 0, 0x0ba4},  // 2007
    {2, 7, 0, 0x0b49},   // 2008
    {1, 26, 5, 0x1a93},  // 2009
    {2, 14, 0, 0x0a95},  // 2010
    {2, 3, 0, 0x052d},   // 2011
    {1, 23, 4, 0x0aad},  // 2012
    {2, 10, 0, 0x0ab5},  // 2013
    {1, 31, 9, 0x15aa},  // 2014
    {2, 19, 0, 0x05d2},  // 2015
    {2, 8, 0, 0x0da5},   // 2016
    {1, 28, 6, 0x1d4a},  // 2017
    {2, 16, 0, 0x0d4a},  // 2018
    {2, 5, 0, 0x0c95},   // 2019
    {1, 25, 4, 0x152e},  // 2020
    {2, 12, 0, 0x0556},  // 2021
    {2, 1, 0, 0x0ab5},   // 2022
    {1, 22, 2, 0x15b2},  // 2023
    {2, 10, 0, 0x06d2},  // 2024
    {1, 29, 6, 0x0ea5},  // 2025
    {2, 17, 0, 0x0725},  // 2026
    {2, 6, 0, 0x064b},   // 2027
    {1, 26, 5, 0x0c97},  // 2028
    {2, 13, 0, 0x0cab},  // 2029
    {2, 3, 0, 0x055a},   // 2030
    {1, 23, 3, 0x0ad6},  // 2031
    {2, 11, 0, 0x0b69},  // 2032
    {1, 31, 11, 0x1752}, // 2033
    {2, 19, 0, 0x0b52},  // 2034
    {2, 8, 0, 0x0b25},   // 2035
    {1, 28, 6, 0x1a4b},  // 2036
    {2, 15, 0, 0x0a4b},  // 2037
    {2, 4, 0, 0x04ab},   // 2038
    {1, 24, 5, 0x055b},  // 2039
    {2, 12, 0, 0x05ad},  // 2040
    {2, 1, 0, 0x0b6a},   // 2041
    {1, 22, 2, 0x1b52},  // 2042
    {2, 10, 0, 0x0d92},  // 2043
    {1, 30, 7, 0x1d25},  // 2044
    {2, 17, 0, 0x0d25},  // 2045
    {2, 6, 0, 0x0a55},   // 2046
    {1, 26, 5, 0x14ad},  // 2047
    {2, 14, 0, 0x04b6},  // 2048
    {2, 2, 0, 0x05b5},   // 2049
    {1, 23, 3, 0x0daa},  // 2050
    {2, 11, 0, 0x0ec9},  // 2051
    {2, 1, 8, 0x1e92},   // 2052
    {2, 19, 0, 0x0e92},  // 2053
    {2, 8, 0, 0x0d26},   // 2054
    {1, 28, 6, 0x0a56},  // 2055
    {2, 15, 0, 0x0a57},  // 2056
    {2, 4, 0, 0x04d6},   // 2057
    {1, 24, 4, 0x06d5},  // 2058
    {2, 12, 0, 0x0755},  // 2059
    {2, 2, 0, 0x0749},   // 2060
    {1, 21, 3, 0x0e93},  // 2061
    {2, 9, 0, 0x0693},   // 2062
    {1, 29, 7, 0x152b},  // 2063
    {2, 17, 0, 0x052b},  // 2064
    {2, 5, 0, 0x0a5b},   // 2065
    {1, 26, 5, 0x155a},  // 2066
    {2, 14, 0, 0x056a},  // 2067
    {2, 3, 0, 0x0b65},   // 2068
    {1, 23, 4, 0x174a},  // 2069
    {2, 11, 0, 0x0b4a},  // 2070
    {1, 31, 8, 0x1a95},  // 2071
    {2, 19, 0, 0x0a95},  // 2072
    {2, 7, 0, 0x052d},   // 2073
    {1, 27, 6, 0x0aad},  // 2074
    {2, 15, 0, 0x0ab5},  // 2075
    {2, 5, 0, 0x05aa},   // 2076
    {1, 24, 4, 0x0ba5},  // 2077
    {2, 12, 0, 0x0da5},  // 2078
    {2, 2, 0, 0x0d4a},   // 2079
    {1, 22, 3, 0x1c95},  // 2080
    {2, 9, 0, 0x0c96},   // 2081
    {1, 29, 7, 0x194e},  // 2082
    {2, 17, 0, 0x0556},  // 2083
    {2, 6, 0, 0x0ab5},   // 2084
    {1, 26, 5, 0x15b2},  // 2085
    {2, 14, 0, 0x06d2},  // 2086
    {2, 3, 0, 0x0ea5},   // 2087
    {1, 24, 4, 0x0e4a},  // 2088
    {2, 10, 0, 0x068b},  // 2089
    {1, 30, 8, 0x0c97},  // 2090
    {2, 18, 0, 0x04ab},  // 2091
    {2, 7, 0, 0x055b},   // 2092
    {1, 27, 6, 0x0ad6},  // 2093
    {2, 15, 0, 0x0b6a},  // 2094
    {2, 5, 0, 0x0752},   // 2095
    {1, 25, 4, 0x1725},  // 2096
    {2, 12, 0, 0x0b45},  // 2097
    {2, 1, 0, 0x0a8b},   // 2098
    {1, 21, 2, 0x149b},  // 2099
    {2, 9, 0, 0x04ab},   // 2100
}};

const YearInfo* info(int lunarYear) {
    if (lunarYear < kFirstYear || lunarYear >= kFirstYear + int(kYears.size()))
        return nullptr;
    return &kYears[std::size_t(lunarYear - kFirstYear)];
}

// Needs a covered year, since the row is used without a null check. A Julian day number is a plain
// count of days, so month lengths can be added to it across the ends of solar months and years.
qint64 newYearDay(int lunarYear) {
    const YearInfo* y = info(lunarYear);
    return QDate(lunarYear, y->month, y->day).toJulianDay();
}

int monthCount(const YearInfo& y) {
    return y.leap == 0 ? 12 : 13;
}

// `index` is a position in the year as indexOf() gives it, not a month number, and must not be
// negative: the shift would be undefined.
int lengthAt(const YearInfo& y, int index) {
    return (y.longMonths >> index) & 1 ? 30 : 29;
}

// The month at a position of the year (0-based, leap month counted).
LunarDate monthAt(int lunarYear, const YearInfo& y, int index) {
    if (y.leap == 0 || index < y.leap)
        return {lunarYear, index + 1, 1, false};
    if (index == y.leap)
        return {lunarYear, y.leap, 1, true};
    // Past the leap month, position and number are equal. In 2020 (leap 4) position 3 is month 4,
    // position 4 the leap month 4 and position 5 month 5. The day 1 is filler that toLunar()
    // overwrites.
    return {lunarYear, index, 1, false};
}

// The position of a month in its year; -1 when the year has no such month.
int indexOf(const YearInfo& y, int month, bool leap) {
    // Keeps month 0 out of the leap comparison below, where it would match the 0 of a year without
    // a leap month.
    if (month < 1 || month > 12)
        return -1;
    if (leap)
        return y.leap == month ? month : -1;
    // The reverse of monthAt(): month 5 is at position 5 in 2020 (leap 4), but at position 4 in a
    // year without a leap month.
    return y.leap != 0 && month > y.leap ? month : month - 1;
}

} // namespace

QDate lunarFirstDay() {
    return QDate(1901, 2, 19);
}

// Lunar year 2100 runs on into 2101, past this day, so a year found in the table is not enough for
// toSolar(): it compares its result with this day too.
QDate lunarLastDay() {
    return QDate(2100, 12, 31);
}

std::optional<LunarDate> toLunar(const QDate& solar) {
    // The first covered day is itself a lunar new year, so the step back below cannot reach 1900
    // and info() cannot return null.
    if (!solar.isValid() || solar < lunarFirstDay() || solar > lunarLastDay())
        return std::nullopt;
    const qint64 jd = solar.toJulianDay();
    int year = solar.year();
    // Days before the lunar new year belong to the previous lunar year: 2024-02-09 is one day
    // before the first day of 2024 and so lies in lunar year 2023.
    if (jd < newYearDay(year))
        --year;
    const YearInfo& y = *info(year);
    qint64 offset = jd - newYearDay(year);
    for (int i = 0; i < monthCount(y); ++i) {
        const int length = lengthAt(y, i);
        // For 2020-05-23 the offset starts at 119. The first four months take off 29 + 30 + 30 +
        // 30 = 119, which leaves 0 at position 4: day 1 of the leap month 4.
        if (offset < length) {
            LunarDate out = monthAt(year, y, i);
            out.day = int(offset) + 1;
            return out;
        }
        offset -= length;
    }
    return std::nullopt; // not reached: every covered day lies in a year of the table
}

QDate toSolar(const LunarDate& lunar) {
    const YearInfo* y = info(lunar.year);
    if (y == nullptr)
        return {};
    const int index = indexOf(*y, lunar.month, lunar.leap);
    // The position is tested first because lengthAt() cannot take -1. Without the day test, day 30
    // of a short month would turn into day 1 of the next.
    if (index < 0 || lunar.day < 1 || lunar.day > lengthAt(*y, index))
        return {};
    qint64 jd = newYearDay(lunar.year);
    for (int i = 0; i < index; ++i)
        jd += lengthAt(*y, i);
    // Lunar days count from 1, hence the - 1. Day 1 of the leap month 4 of 2020 is 2020-01-25 plus
    // 119 days, 2020-05-23.
    const QDate solar = QDate::fromJulianDay(jd + lunar.day - 1);
    // Month 12 of 2100 begins on the last covered day, so its day 1 is returned and its day 2
    // gives an invalid date.
    return solar <= lunarLastDay() ? solar : QDate();
}

int leapMonth(int lunarYear) {
    const YearInfo* y = info(lunarYear);
    return y == nullptr ? 0 : y->leap;
}

int monthDays(int lunarYear, int month, bool leap) {
    const YearInfo* y = info(lunarYear);
    if (y == nullptr)
        return 0;
    const int index = indexOf(*y, month, leap);
    return index < 0 ? 0 : lengthAt(*y, index);
}

// The numbers are not padded and the year is left out, so this text cannot serve as a key into the
// result of birthdayMonthDays(), whose keys have two digits for each number.
QString monthDayText(const LunarDate& lunar) {
    return (lunar.leap ? u"闰"_s : QString()) + QString::number(lunar.month) + u'-' +
           QString::number(lunar.day);
}

// Walks the days, not the birthdays: each day enters the month-days that count on it, and a later
// insert replaces the distance under the same key. With `days` 0 only today is looked at; a
// negative value gives an empty result.
QHash<QString, int> birthdayMonthDays(const QDate& today, int days, bool lunar) {
    const auto monthDay = [](int month, int day) {
        return u"%1-%2"_s.arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
    };
    QHash<QString, int> out;
    // From the farthest day on, so that a nearer day sharing a month-day wins.
    for (int k = days; k >= 0; --k) {
        const QDate day = today.addDays(k);
        if (!lunar) {
            out.insert(monthDay(day.month(), day.day()), k);
            // 2023-02-28 enters both "02-28" and "02-29"; 2024-02-28 enters only "02-28", because
            // 29 February follows as a day of its own.
            if (day.month() == 2 && day.day() == 28 && !QDate::isLeapYear(day.year()))
                out.insert(monthDay(2, 29), k);
            continue;
        }
        const std::optional<LunarDate> l = toLunar(day);
        // Days outside the table add nothing and raise no error. Skipping the leap month leaves
        // its number to the ordinary month alone.
        if (!l || l->leap)
            continue;
        out.insert(monthDay(l->month, l->day), k);
        // 2020-02-22 is day 29 of a 29-day month 1 and enters both "01-29" and "01-30". In a
        // 30-day month, day 30 enters its own key. The default `leap` of false fits, as leap
        // months were skipped above.
        if (l->day == 29 && monthDays(l->year, l->month) == 29)
            out.insert(monthDay(l->month, 30), k);
    }
    return out;
}

} // namespace platform
