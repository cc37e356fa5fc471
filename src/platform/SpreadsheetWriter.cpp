// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Spreadsheet.h"

#include "platform/NativeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unzip.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// The most characters one cell holds.
constexpr qsizetype kMaxCellText = 32767;

struct UnzipCloser {
    void operator()(void* uf) const { unzClose(uf); }
};

// The first element's name of an XML text: "worksheet" for "<?xml …?><worksheet …>".
QByteArray rootElement(const QByteArray& head) {
    for (qsizetype at = head.indexOf('<'); at >= 0; at = head.indexOf('<', at + 1)) {
        if (at + 1 < head.size() && (head.at(at + 1) == '?' || head.at(at + 1) == '!'))
            continue;
        qsizetype end = at + 1;
        while (end < head.size() && head.at(end) != ' ' && head.at(end) != '>' &&
               head.at(end) != '/' && head.at(end) != '\r' && head.at(end) != '\n')
            ++end;
        return head.mid(at + 1, end - at - 1);
    }
    return {};
}

// libxlsxwriter writes each part to a temporary file first and does not notice when such
// a write fails (a full temporary folder): the workbook would come out cut short without
// an error. Every part is read back: its checksum holds and it ends with the closing tag
// of its root element; the worksheet's last row is the one written last (1-based
// `lastRow`, 0 when no cell was written).
QString wholeWorkbook(const QString& path, int lastRow) {
    const QByteArray native = nativePath(path);
    const std::unique_ptr<void, UnzipCloser> uf(unzOpen64(native.constData()));
    if (!uf)
        return u"the workbook is no ZIP archive"_s;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (int rc = unzGoToFirstFile(uf.get()); rc != UNZ_END_OF_LIST_OF_FILE;
         rc = unzGoToNextFile(uf.get())) {
        char rawName[256];
        unz_file_info64 info{};
        if (rc != UNZ_OK ||
            unzGetCurrentFileInfo64(uf.get(), &info, rawName, sizeof rawName, nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            unzOpenCurrentFile(uf.get()) != UNZ_OK)
            return u"the workbook cannot be read back"_s;
        const QByteArray name(rawName);
        const bool sheet = name == "xl/worksheets/sheet1.xml";
        QByteArray head;
        QByteArray tail;
        qint64 lastRowSeen = 0;
        int got = 0;
        while ((got = unzReadCurrentFile(uf.get(), buffer.data(), unsigned(buffer.size()))) > 0) {
            const QByteArray chunk = QByteArray::fromRawData(buffer.constData(), got);
            if (head.size() < 512)
                head += chunk.left(512 - head.size());
            // The end of the part before carried over: "<row r=\"1048576\"" fits into it.
            const QByteArray seen = tail + chunk;
            if (sheet) {
                const qsizetype at = seen.lastIndexOf("<row r=\"");
                const qsizetype close = at >= 0 ? seen.indexOf('"', at + 8) : -1;
                if (close > 0)
                    lastRowSeen = seen.mid(at + 8, close - at - 8).toLongLong();
            }
            tail = seen.right(64);
        }
        if (unzCloseCurrentFile(uf.get()) != UNZ_OK || got < 0)
            return u"damaged part "_s + QString::fromUtf8(name);
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        const QByteArray root = rootElement(head);
        if (root.isEmpty() || !tail.trimmed().endsWith("</" + root + ">"))
            return u"incomplete part "_s + QString::fromUtf8(name);
        if (sheet && lastRowSeen != lastRow)
            return u"the worksheet ends at row %1 instead of %2"_s.arg(lastRowSeen).arg(lastRow);
    }
    return {};
}

} // namespace

QString columnLetters(int column) {
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

struct SheetWriter::Private {
    QString path;     // where the finished file goes
    QString tempPath; // where the workbook is written until then
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    bool written = false; // a cell was written
    int lastRow = 0;      // 1-based row of the last cell written
    QByteArray tmpdir;    // where libxlsxwriter keeps its parts until the file is written
};

SheetWriter::SheetWriter(const QString& path) : d_(std::make_unique<Private>()) {
    d_->path = path;
    // A name of our own beside the target, so that the final rename stays on one file system.
    const QFileInfo target(path);
    QTemporaryFile reserve(target.absoluteDir().filePath(u".%1.XXXXXX"_s.arg(target.fileName())));
    reserve.setAutoRemove(false);
    if (!reserve.open()) {
        error_ = u"cannot create a file in "_s + target.absolutePath();
        return;
    }
    d_->tempPath = reserve.fileName();
    reserve.close();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE; // a long list may pass 4 GB before compression
#ifdef _WIN32
    // The parts wait in Qt's folder for temporary files, named in UTF-8 like every other
    // name the library takes here, whatever TMP and TEMP hold.
    d_->tmpdir = nativePath(QDir::tempPath());
    options.tmpdir = d_->tmpdir.data();
#endif
    d_->workbook = workbook_new_opt(nativePath(d_->tempPath).constData(), &options);
    if (d_->workbook != nullptr)
        d_->sheet = workbook_add_worksheet(d_->workbook, nullptr);
    if (d_->sheet == nullptr) {
        error_ = u"cannot start the workbook"_s;
        if (d_->workbook != nullptr)
            workbook_close(d_->workbook);
        d_->workbook = nullptr;
        QFile::remove(d_->tempPath);
    }
}

SheetWriter::~SheetWriter() {
    if (d_->workbook != nullptr) {
        workbook_close(d_->workbook); // the only way to free it; the file is thrown away
        QFile::remove(d_->tempPath);
    }
}

bool SheetWriter::ok() const {
    return d_->workbook != nullptr && error_.isEmpty();
}

bool SheetWriter::write(int row, int column, const QString& text) {
    if (!ok())
        return false;
    if (text.isEmpty())
        return true;
    QString cell = text;
    if (cell.size() > kMaxCellText) {
        qsizetype cut = kMaxCellText;
        if (cell.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        cell.truncate(cut);
    }
    const lxw_error e = worksheet_write_string(d_->sheet, lxw_row_t(row), lxw_col_t(column),
                                               cell.toUtf8().constData(), nullptr);
    if (e != LXW_NO_ERROR) {
        error_ = QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    d_->written = true;
    d_->lastRow = row + 1;
    return true;
}

bool SheetWriter::setColumnWidth(int column, double characters) {
    if (!ok())
        return false;
    const lxw_error e =
        worksheet_set_column(d_->sheet, lxw_col_t(column), lxw_col_t(column), characters, nullptr);
    if (e != LXW_NO_ERROR) {
        error_ = QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    return true;
}

bool SheetWriter::finish() {
    if (!ok())
        return false;
    const lxw_error e = workbook_close(d_->workbook);
    d_->workbook = nullptr;
    if (e != LXW_NO_ERROR) {
        error_ = QString::fromUtf8(lxw_strerror(e));
        QFile::remove(d_->tempPath);
        return false;
    }
    if (const QString broken = wholeWorkbook(d_->tempPath, d_->lastRow); !broken.isEmpty()) {
        error_ = broken;
        QFile::remove(d_->tempPath);
        return false;
    }
    // The rename replaces an existing file in one step. The workbook keeps the owner-only
    // access of its temporary name: lists hold members' personal data.
    if (!renameOver(d_->tempPath, d_->path)) {
        error_ = u"cannot write "_s + d_->path;
        QFile::remove(d_->tempPath);
        return false;
    }
    return true;
}

QString writeSheet(const QString& path, const SheetTable& table,
                   const std::function<bool(qint64)>& progress) {
    if (table.rows + 1 > kMaxSheetRows || table.titles.size() > kMaxSheetColumns)
        return u"the list is larger than a worksheet"_s;
    SheetWriter writer(path);
    const int columns = int(table.titles.size());
    for (int c = 0; c < columns && c < table.widths.size(); ++c)
        if (table.widths.at(c) > 0)
            writer.setColumnWidth(c, table.widths.at(c));
    for (int c = 0; c < columns; ++c)
        writer.write(0, c, table.titles.at(c));
    for (qint64 r = 0; r < table.rows && writer.ok(); ++r) {
        for (int c = 0; c < columns; ++c)
            writer.write(int(r + 1), c, table.cell(r, c));
        if (progress && (r + 1) % 256 == 0 && !progress(r + 1))
            return u"stopped"_s; // the writer throws the workbook away
    }
    if (progress && writer.ok() && !progress(table.rows))
        return u"stopped"_s;
    if (!writer.finish())
        return writer.error().isEmpty() ? u"cannot write "_s + path : writer.error();
    return {};
}

} // namespace platform
