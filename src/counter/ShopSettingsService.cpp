// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ShopSettingsService.h"

#include "store/Audit.h"

#include "counter/Receipt.h"
#include "platform/Printer.h"
#include "store/Database.h"
#include "store/Unique.h"

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

// Loads, checks and stores the receipt settings of the shop, and turns receipts into print jobs.
// The settings live in the xpsz row with id 1: read() replaces an unusable width or copy count
// with a default, while save() refuses bad form input before it opens a transaction. For a saved
// transaction, printSavedReceipt() reads that row, completes the receipt's head, lays out the
// lines and hands them to printReceipt(), which builds the job. The test print takes printer,
// width and copies from its caller instead of the row.
const QString kSaveFailed = u"保存失败!"_s;
const QString kPrintFailed = u"小票打印失败! 请检查小票打印机设置。"_s;

// A stored whole number (xpkd, fs); nullopt for anything else.
std::optional<int> wholeNumber(const QVariant& stored, int low, int high) {
    bool ok = false;
    const double value = stored.toDouble(&ok);
    // The range test stands before the cast because converting a double outside int's range is
    // undefined. The round trip then rejects fractions: 2.5 becomes 2, which no longer equals 2.5.
    if (!ok || value < low || value > high || value != static_cast<double>(static_cast<int>(value)))
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

store::Fetched<ShopSettingsRow> ShopSettingsService::read() {
    // The indices passed to r.value() below follow this column order, so a column inserted in the
    // middle shifts the later ones.
    const auto rows = db_.query(u"select mc,zm,bjtp,dyj,xpkd,xpw,fs,qy from xpsz where id=1"_s);
    if (!rows)
        return store::Fetched<ShopSettingsRow>::failure(u"读取店铺设置失败!"_s);
    ShopSettingsRow s;
    if (rows->isEmpty())
        return s;
    const store::Row& r = rows->first();
    s.shopName = r.value(0).toString();
    s.scrollText = r.value(1).toString();
    s.backgroundPicture = r.value(2).toString();
    s.printerName = r.value(3).toString();
    // A width this program does not offer prints as on the narrowest paper; copies that
    // are no whole number from 1 on print once.
    const std::optional<int> width = wholeNumber(r.value(4), 1, 10000);
    s.paperWidth = width && paperWidths().contains(*width) ? *width : 58;
    s.footer = r.value(5).toString();
    // A count above the limit is not clamped: a stored 150 lies outside 1 to 99 and so becomes 1.
    s.copies = wholeNumber(r.value(6), 1, kMaxCopies).value_or(1);
    s.printing = r.value(7).toLongLong() != 0;
    return s;
}

store::Result ShopSettingsService::save(const ShopSettingsForm& form) {
    // The name heads every receipt and every notice text: one line.
    if (store::Result line = store::checkSingleLine(u"店铺名称"_s, form.shopName); !line)
        return line;
    if (store::Result line = store::checkSingleLine(u"背景图片"_s, form.backgroundPicture); !line)
        return line;
    if (!paperWidths().contains(form.paperWidth))
        return store::Result::failure(u"请选择小票纸宽度!"_s);
    bool ok = false;
    // toInt() leaves ok false for empty text and for "2.5", so both get the same message as 0 or
    // 100.
    const int copies = form.copies.trimmed().toInt(&ok);
    if (!ok || copies < 1 || copies > kMaxCopies)
        return store::Result::failure(u"打印份数必须是1到%1之间的整数!"_s.arg(kMaxCopies));

    // The update and the insert share this list, so its order must match the placeholders of both
    // statements.
    const store::Values values{form.shopName.trimmed(),
                               form.scrollText,
                               form.backgroundPicture.trimmed(),
                               form.printerName,
                               form.paperWidth,
                               form.footer,
                               copies,
                               form.printing ? 1 : 0};
    store::Transaction tx(db_);
    if (!tx.ok())
        return store::Result::failure(kSaveFailed);
    // Read before the update overwrites the row, because auditChange() needs the earlier values.
    const std::optional<QVariantMap> before = store::rowById(db_, u"xpsz"_s, 1);
    if (!before)
        return store::Result::failure(kSaveFailed);
    if (!db_.execute(u"update xpsz set mc=?,zm=?,bjtp=?,dyj=?,xpkd=?,xpw=?,fs=?,qy=? where id=1"_s,
                     values))
        return store::Result::failure(kSaveFailed);
    // A database without the row gets it now rather than silently keeping nothing.
    if (db_.changes() == 0 &&
        !db_.execute(
            u"insert into xpsz(id,mc,zm,bjtp,dyj,xpkd,xpw,fs,qy) values(1,?,?,?,?,?,?,?,?)"_s,
            values))
        return store::Result::failure(kSaveFailed);
    // Written inside the transaction: if the audit entry fails, the function returns before
    // commit().
    if (!store::auditChange(db_, u"店铺及小票设置"_s, u"xpsz"_s, 1, *before))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return store::Result::failure(kSaveFailed);
    return store::Result::success(u"保存成功!"_s);
}

store::Result printReceipt(const ShopSettingsRow& settings, const QStringList& lines,
                           const QString& title) {
    if (!settings.printing)
        return store::Result::success();
    platform::PrintJob job;
    job.printerName = settings.printerName;
    job.title = title;
    job.lines = lines;
    job.paperWidthMm = settings.paperWidth;
    job.columns = receiptColumns(settings.paperWidth);
    job.copies = settings.copies;
    if (settings.printerName.isEmpty() || !platform::printer().print(job))
        return store::Result::failure(kPrintFailed);
    return store::Result::success();
}

store::Result printSavedReceipt(store::Database& db, Receipt receipt) {
    const store::Fetched<ShopSettingsRow> settings = ShopSettingsService(db).read();
    if (!settings)
        return settings.result();
    // printReceipt() tests the same switch; testing it here too avoids laying out lines that would
    // not be printed.
    if (!settings->printing)
        return store::Result::success();
    // The receipt was passed by value, so this changes only the local copy. It must happen before
    // receiptLines() builds the text.
    receipt.head().shopName = settings->shopName;
    receipt.head().footer = settings->footer;
    return printReceipt(*settings, receiptLines(receipt, receiptColumns(settings->paperWidth)),
                        receiptTitle(receipt));
}

store::Result printTestReceipt(const QString& printerName, int paperWidth, int copies) {
    if (printerName.isEmpty())
        return store::Result::failure(u"没有选择POS打印机 !"_s);
    platform::PrintJob job;
    job.printerName = printerName;
    job.title = u"小票打印测试"_s;
    job.lines = testReceipt();
    job.paperWidthMm = paperWidth;
    job.columns = receiptColumns(paperWidth);
    // A count of 0 or less still prints one copy.
    job.copies = std::max(copies, 1);
    if (!platform::printer().print(job))
        return store::Result::failure(kPrintFailed);
    return store::Result::success();
}

} // namespace counter
