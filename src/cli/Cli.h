// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class QTextStream;

namespace cli {

// What hyjf-cli answers a script: one small number per kind of outcome.
enum Exit : int {
    kOk = 0,
    kFailed = 1, // the operation was tried and failed
    kUsage = 2,  // the command line is wrong
    kNoData = 3, // the data home, Config.ini or the database cannot be opened
    kHeld = 4,   // the program (or another writing hyjf-cli) holds the data home
    kFaults = 5, // check found faults, or verify refused the backup
};

// Where a run writes: results to `out`, messages to `err`; a progress bar goes to `err` only
// when `terminal` is set (the caller knows whether it is a terminal).
struct Streams {
    QTextStream& out;
    QTextStream& err;
    bool terminal = false;
};

// Runs one command line of hyjf-cli; `args` starts with the program's name, as
// QCoreApplication::arguments() does. The data home is found as the program finds it
// (`--home DIR`, HYJF_HOME, else `programDir`). `now` names the default backup.
int run(const QStringList& args, const QString& programDir, const Streams& io,
        const QDateTime& now = QDateTime::currentDateTime());

// The text of `hyjf-cli --help`.
QString helpText();

} // namespace cli
