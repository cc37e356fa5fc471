// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

namespace platform {

// A day of the Chinese lunar calendar. `year` is the lunar year, named after the solar year
// in which its first day falls; `leap` marks the leap month that follows the month of the
// same number.
struct LunarDate {
    int year = 0;
    int month = 0; // 1–12
    int day = 0;   // 1–30
    bool leap = false;

    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// The conversion covers the lunar years 1901 to 2100, solar days 1901-02-19 to 2100-12-31.
QDate lunarFirstDay();
QDate lunarLastDay();

// The lunar date of a solar day; nullopt outside the covered days.
std::optional<LunarDate> toLunar(const QDate& solar);

// The solar day of a lunar date; an invalid QDate when that month or day does not exist
// (a leap month in a year without it, day 30 of a short month) or lies outside the range.
QDate toSolar(const LunarDate& lunar);

// The leap month of a lunar year (1–12), 0 when the year has none or is not covered.
int leapMonth(int lunarYear);

// Days of a lunar month (29 or 30); 0 when the month does not exist or is not covered.
int monthDays(int lunarYear, int month, bool leap = false);

// Month and day as the reminders show them: "11-7", and "闰6-15" in a leap month.
QString monthDayText(const LunarDate& lunar);

// The stored month-days ("mm-dd" of a birthday) of the birthdays in one calendar that fall on
// the days from `today` to `today` + `days`, each with its distance in days (the nearest day
// when two share one). A solar 29 February counts on 28 February of other years; no lunar
// birthday falls in a leap month, and lunar day 30 counts on the last day of a 29-day month.
QHash<QString, int> birthdayMonthDays(const QDate& today, int days, bool lunar);

} // namespace platform
