// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/Receipt.h"
#include "store/Result.h"

#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace counter {

// The shop and receipt settings row (xpsz, id 1).
struct ShopSettingsRow {
    QString shopName = QStringLiteral("我的店铺"); // mc
    QString scrollText;                            // zm
    QString backgroundPicture;                     // bjtp
    QString printerName;                           // dyj
    int paperWidth = 58;                           // xpkd, millimetres
    QString footer = QStringLiteral("谢谢惠顾！"); // xpw
    int copies = 1;                                // fs
    bool printing = false;                         // qy
};

// The settings window's form: the copies stay text so that the service decides.
struct ShopSettingsForm {
    QString shopName;
    QString scrollText;
    QString backgroundPicture;
    QString printerName;
    int paperWidth = 58;
    QString footer;
    QString copies;
    bool printing = false;
};

// Copies a receipt may be printed in.
inline constexpr int kMaxCopies = 99;

class ShopSettingsService {
public:
    explicit ShopSettingsService(store::Database& db) : db_(db) {}

    // The row, or "读取店铺设置失败!". A missing row gives the settings of a new form.
    store::Fetched<ShopSettingsRow> read();
    // Writes all fields; "保存成功!" or the reason it was refused, or "保存失败!".
    store::Result save(const ShopSettingsForm& form);

private:
    store::Database& db_;
};

// Sends receipt lines (laid out for the row's paper width) to the row's printer, `fs`
// times, as a job named `title`. Succeeds without printing when receipt printing is off;
// fails with "小票打印失败! 请检查小票打印机设置。" when the printer is missing or refuses
// the job.
store::Result printReceipt(const ShopSettingsRow& settings, const QStringList& lines,
                           const QString& title);

// What the counter windows call after a save: reads the settings row afresh, puts its shop
// name and closing line on the receipt and prints it as printReceipt() does. The receipt's
// own shopName and footer are ignored.
store::Result printSavedReceipt(store::Database& db, Receipt receipt);

// The test receipt on the named printer: "没有选择POS打印机 !" without one.
store::Result printTestReceipt(const QString& printerName, int paperWidth, int copies = 1);

} // namespace counter
