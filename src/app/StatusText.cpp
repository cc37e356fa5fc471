// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusText.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace app {

QString weekdayName(int dayOfWeek) {
    static const std::array<QString, 7> names = {u"星期日"_s, u"星期一"_s, u"星期二"_s, u"星期三"_s,
                                                 u"星期四"_s, u"星期五"_s, u"星期六"_s};
    // An invalid QDate reports day 0, which gives an empty name here.
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    // The table starts with Sunday: 7 % 7 is 0, while 1 to 6 index themselves.
    return names[static_cast<size_t>(dayOfWeek % 7)];
}

QString clockText(const QDateTime& now) {
    return now.toString(u"yyyy-MM-dd"_s) + u' ' + weekdayName(now.date().dayOfWeek()) + u' ' +
           now.toString(u"HH:mm:ss"_s);
}

int nextMarqueeX(int x, int textWidth, int frameWidth, int step) {
    const int next = x - step;
    // With a text 100 wide, x = -99 and step 1 give -100 + 100 = 0, so the label restarts at
    // frameWidth. A label beyond the right edge is pulled back to it.
    if (next + textWidth <= 0 || next > frameWidth)
        return frameWidth;
    return next;
}

} // namespace app
