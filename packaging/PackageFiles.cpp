// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the files of the package that the program itself draws or writes: its picture as
// the menu icon in the icon theme's sizes, and the member import template of a new
// database; for Windows also the program's icon file, its sizes in one .ico.
//   hyjf-package-files ICON_THEME_DIR TEMPLATE_FILE [ICO_FILE]

#include "members/MemberImport.h"
#include "platform/ui/Pictures.h"
#include "store/Database.h"
#include "store/NewDatabase.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

int fail(const QString& what) {
    QTextStream(stderr) << "hyjf-package-files: " << what << Qt::endl;
    return 1;
}

void putLittleEndian(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// An icon file of PNG pictures (read by Windows since Vista): the directory, one entry per
// size, then the pictures themselves.
bool writeIco(const QString& path, const QList<int>& sides) {
    QList<QByteArray> pngs;
    for (const int side : sides) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!platform::picture(platform::Picture::Product, side).save(&buffer, "PNG"))
            return false;
        pngs.append(png);
    }
    QByteArray ico;
    putLittleEndian(ico, 0, 2); // reserved
    putLittleEndian(ico, 1, 2); // an icon, not a cursor
    putLittleEndian(ico, quint32(sides.size()), 2);
    quint32 offset = quint32(6 + 16 * sides.size());
    for (qsizetype i = 0; i < sides.size(); ++i) {
        const quint32 side = sides.at(i) >= 256 ? 0 : quint32(sides.at(i)); // 0 means 256
        putLittleEndian(ico, side, 1);
        putLittleEndian(ico, side, 1);
        putLittleEndian(ico, 0, 1); // no palette
        putLittleEndian(ico, 0, 1);
        putLittleEndian(ico, 1, 2);  // planes
        putLittleEndian(ico, 32, 2); // bits per pixel
        putLittleEndian(ico, quint32(pngs.at(i).size()), 4);
        putLittleEndian(ico, offset, 4);
        offset += quint32(pngs.at(i).size());
    }
    for (const QByteArray& png : pngs)
        ico += png;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size() && file.commit();
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && args.size() != 4)
        return fail(u"usage: hyjf-package-files ICON_THEME_DIR TEMPLATE_FILE [ICO_FILE]"_s);

    const QDir theme(args.at(1));
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = u"%1x%1/apps"_s.arg(side);
        const QString file = theme.filePath(folder + u"/hyjf.png"_s);
        if (!theme.mkpath(folder) ||
            !platform::picture(platform::Picture::Product, side).save(file, "PNG"))
            return fail(u"cannot write "_s + file);
    }
    if (args.size() == 4 && !writeIco(args.at(3), {16, 24, 32, 48, 64, 256}))
        return fail(u"cannot write "_s + args.at(3));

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
