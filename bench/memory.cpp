// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-bench-memory: resident memory of the program with the full member list on screen.
//
//   hyjf-bench-memory --home HOME
//
// Opens the database, shows every member in a table view, scrolls through a few screens
// down to the last row, then prints the resident set size: "rss_mb <x>" and the peak
// "hwm_mb <x>".

#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/NewDatabase.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>

namespace {

// A field of /proc/self/status in MB, -1 when it cannot be read.
double statusMb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts.at(1).toDouble() / 1024.0; // kB
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--home"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: hyjf-bench-memory --home HOME\n");
        return 1;
    }
    const QString path = platform::DataHome(args.at(at + 1)).databasePath();
    store::Database db;
    if (!db.open(path, store::defaultDatabasePassword())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(db.lastError()));
        return 1;
    }
    store::ListModel model(db);
    const store::Fetched<qint64> loaded = model.load(store::ListQuery::all(QStringLiteral("hy")));
    if (!loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.message()));
        return 1;
    }
    const qint64 rows = *loaded;
    QTableView view;
    view.setModel(&model);
    view.resize(1280, 800);
    view.show();
    app.processEvents();

    QScrollBar* bar = view.verticalScrollBar();
    for (const double fraction : {0.0, 0.001, 0.25, 0.5, 0.75, 1.0}) {
        bar->setValue(int(fraction * bar->maximum()));
        app.processEvents();
    }
    view.scrollToBottom();
    app.processEvents();
    view.selectRow(int(rows - 1));
    app.processEvents();

    std::printf("rows %lld\n", rows);
    std::printf("rss_mb %.1f\n", statusMb("VmRSS"));
    std::printf("hwm_mb %.1f\n", statusMb("VmHWM"));
    return 0;
}
