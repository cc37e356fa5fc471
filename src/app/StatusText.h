// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

namespace app {

// Weekday name for Qt's day of week (1 = Monday … 7 = Sunday).
QString weekdayName(int dayOfWeek);

// The clock panel: "2026-12-15 星期二 11:30:05".
QString clockText(const QDateTime& now);

// The scrolling text runs from right to left through its frame. Given the label's left
// edge `x`, answers its left edge after one step; once the text has left the frame on
// the left it comes in again from the right edge.
int nextMarqueeX(int x, int textWidth, int frameWidth, int step = 1);

} // namespace app
