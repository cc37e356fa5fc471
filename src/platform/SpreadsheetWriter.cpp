#include "platform/Spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// The most characters one cell holds.
constexpr qsizetype kMaxCellText = 32767;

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
    d_->workbook = workbook_new_opt(QFile::encodeName(d_->tempPath).constData(), &options);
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
    // rename() replaces an existing file in one step. The workbook keeps the owner-only
    // access of its temporary name: lists hold members' personal data.
    if (std::rename(QFile::encodeName(d_->tempPath).constData(),
                    QFile::encodeName(d_->path).constData()) != 0) {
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
