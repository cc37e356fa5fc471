// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Progress.h"

#include <QTextStream>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace cli {

namespace {
constexpr int kBarWidth = 30;
constexpr qint64 kEveryMs = 100;
} // namespace

Progress::Progress(QTextStream& err, bool shown, QString label)
    : err_(err), shown_(shown), label_(std::move(label)) {
    clock_.start();
}

Progress::~Progress() {
    finish();
}

// A true answer takes the time slot, so ask once per drawing. lastDrawn_ starts at -1, which lets
// the first call through at once.
bool Progress::due() {
    if (!shown_)
        return false;
    const qint64 now = clock_.elapsed();
    if (lastDrawn_ >= 0 && now - lastDrawn_ < kEveryMs)
        return false;
    lastDrawn_ = now;
    return true;
}

void Progress::draw(const QString& line) {
    err_ << '\r' << line << "\x1b[K" << Qt::flush;
    drawn_ = true;
}

void Progress::step(qint64 done, qint64 total) {
    // The last step skips the 100 ms wait, so the bar can reach 100%. That path also passes when
    // nothing is shown, hence the next check.
    if (total <= 0 || (!due() && done < total))
        return;
    if (!shown_)
        return;
    const qint64 shownDone = std::clamp<qint64>(done, 0, total);
    // With 45 of 120 done, 45 * 30 / 120 fills 11 of 30 places and the text says 37%.
    const int filled = int(shownDone * kBarWidth / total);
    draw(label_ + u" ["_s + QString(filled, u'#') + QString(kBarWidth - filled, u'.') +
         u"] %1%"_s.arg(shownDone * 100 / total));
}

void Progress::tick() {
    if (!due())
        return;
    static const QString marks = u"|/-\\"_s;
    draw(label_ + u" "_s + marks.at(turns_++ % marks.size()) +
         u" %1 s"_s.arg(clock_.elapsed() / 1000));
}

void Progress::finish() {
    // Clearing drawn_ makes a second call, such as the destructor's, write nothing.
    if (drawn_)
        err_ << "\r\x1b[K" << Qt::flush;
    drawn_ = false;
}

} // namespace cli
