// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the files of the package that the program itself draws or writes: its picture as
// the menu icon in the icon theme's sizes, and the member import template of a new
// database.
//   hyjf-package-files ICON_THEME_DIR TEMPLATE_FILE

#include "members/MemberImport.h"
#include "platform/ui/Pictures.h"
#include "store/Database.h"
#include "store/NewDatabase.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

int fail(const QString& what) {
    QTextStream(stderr) << "hyjf-package-files: " << what << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return fail(u"usage: hyjf-package-files ICON_THEME_DIR TEMPLATE_FILE"_s);

    const QDir theme(args.at(1));
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = u"%1x%1/apps"_s.arg(side);
        const QString file = theme.filePath(folder + u"/hyjf.png"_s);
        if (!theme.mkpath(folder) ||
            !platform::picture(platform::Picture::Product, side).save(file, "PNG"))
            return fail(u"cannot write "_s + file);
    }

    // The template's titles are those of a new database's member list.
    QTemporaryDir scratch;
    const QString dbPath = scratch.filePath(u"hyjf.dat"_s);
    const store::Result made = store::createDatabaseFile(dbPath, store::defaultDatabasePassword());
    if (!made)
        return fail(made.message());
    store::Database db;
    const store::Result opened = db.open(dbPath, store::defaultDatabasePassword());
    if (!opened)
        return fail(opened.message());
    const store::Fetched<QList<members::ImportField>> fields = members::MemberImport(db).fields();
    if (!fields)
        return fail(fields.message());
    QFile::remove(args.at(2));
    const QString written = members::MemberImport::writeTemplate(args.at(2), *fields);
    if (!written.isEmpty())
        return fail(written);
    return 0;
}
