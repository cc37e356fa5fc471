// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DataHome.h"
#include "platform/Spreadsheet.h"
#include "store/ui/ExportWindow.h"
#include "support/Faults.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Every file of the folder with a digest of its bytes.
QMap<QString, QByteArray> folderFiles(const QString& dir) {
    QMap<QString, QByteArray> out;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QFile f(QDir(dir).filePath(name));
        out.insert(name, f.open(QIODevice::ReadOnly)
                             ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                             : QByteArray("unreadable"));
    }
    return out;
}

} // namespace

class ExportFaultTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { unlimitFileSize(); }

    // The export window meets a full disk at every few hundred bytes of the workbook and of
    // its temporary parts: each time it says that the workbook was not saved, opens
    // nothing, and the older workbook of that name and the folder stay as they were.
    void fullDiskWhileExporting() {
        QTemporaryDir dir;
        const platform::DataHome home(dir.path());
        QTreeWidget list;
        list.setHeaderLabels({u"卡号"_s, u"姓名"_s, u"积分"_s});
        for (int r = 1; r <= 300; ++r)
            list.addTopLevelItem(new QTreeWidgetItem({u"A%1"_s.arg(r, 4, 10, QLatin1Char('0')),
                                                      u"会员%1"_s.arg(r), QString::number(r)}));
        const QString target = dir.filePath(u"会员.xlsx"_s);
        {
            QFile older(target);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("an older list");
        }
        const QMap<QString, QByteArray> before = folderFiles(dir.path());

        int points = 0;
        for (qint64 limit = 0;; limit += 512) {
            QVERIFY2(points < 2000, "the export never got through");
            ++points;
            ScriptedPrompt prompt;
            RecordingDesktop desktop;
            prompt.files << target;
            store::ExportWindow window(home, &list, u"会员"_s, {});
            child<QCheckBox>(&window, u"选择框1"_s)->click(); // 全部选中
            limitFileSize(limit);
            const bool written = window.exportList();
            unlimitFileSize();
            if (written) {
                // What was reported as saved is the whole list.
                const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(target);
                QVERIFY2(sheet && sheet->rowCount() == 301 && sheet->text(300, 0) == u"A0300"_s,
                         qPrintable(u"limit %1: the workbook is not whole"_s.arg(limit)));
                QCOMPARE(desktop.opened, QStringList{target});
                break;
            }
            const QString at = u"limit %1"_s.arg(limit);
            QVERIFY2(prompt.lastText() == store::ExportWindow::failedMessage(),
                     qPrintable(at + u": "_s + prompt.lastText()));
            QVERIFY2(desktop.opened.isEmpty(), qPrintable(at));
            QVERIFY2(folderFiles(dir.path()) == before, qPrintable(at + u": files changed"_s));
        }
        qInfo("export window, file size: %d points", points);
    }
};

HYJF_TEST(ExportFaultTest)

#include "ExportFaultTest.moc"
