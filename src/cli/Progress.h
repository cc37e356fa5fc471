// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QString>

class QTextStream;

namespace cli {

// A progress line on a terminal: a bar when the amount of work is known, a turning mark
// with the seconds spent when it is not. Writes nothing at all when not `shown`, and no
// more than ten times a second otherwise; the line is cleared when the work ends.
class Progress {
public:
    Progress(QTextStream& err, bool shown, QString label);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void step(qint64 done, qint64 total);
    void tick();
    void finish();

private:
    bool due();
    void draw(const QString& line);

    QTextStream& err_;
    bool shown_;
    QString label_;
    QElapsedTimer clock_;
    qint64 lastDrawn_ = -1;
    int turns_ = 0;
    bool drawn_ = false;
};

} // namespace cli
