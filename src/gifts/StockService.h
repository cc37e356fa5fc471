// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ListQuery.h"
#include "store/Money.h"
#include "store/Result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace gifts {

// One gift in stock (lp): the pair of name and packing unit is the gift.
struct Gift {
    qint64 id = 0;
    QString name;        // lpmc
    QString unit;        // dw
    store::Money stock;  // sl
    store::Money points; // xyjf, per unit
};

// The stock-in form as the operator filled it in; numbers stay text for the service.
struct StockInForm {
    QDate date;
    QString name;
    QString unit;
    QString quantity;
    QString points;
    QString remark;
};

// A gift whose stock differs from its deliveries less its usage.
struct StockMismatch {
    QString name;          // lpmc
    QString unit;          // dw
    store::Money stock;    // sl
    store::Money expected; // delivered (lprk) less used (lpsy), by name and unit
};

class StockService {
public:
    explicit StockService(store::Database& db) : db_(db) {}

    // The distinct gift names and packing units of the stock, for the drop-downs.
    store::Fetched<QStringList> giftNames();
    store::Fetched<QStringList> units();

    // Records a delivery in lprk and adds it to the gift in lp (made on its first
    // delivery), all or nothing. "礼品入库成功!" or the message of the refusal or the
    // failing step ("礼品入库失败! 01" … "03").
    store::Result stockIn(const StockInForm& form, const QString& operatorName);

    // Takes `quantity` of the gift named `name` in `unit` from the stock for one line of a
    // redemption, inside the caller's transaction. The stock may fall below zero; a gift no
    // longer in the stock list is refused with "礼品库存中没有此礼品!", a stock that would not
    // fit a number column with "礼品库存数值过大!" (the caller shows its own step message).
    store::Result take(const QString& name, const QString& unit, store::Money quantity);

    // The stock list: every gift, or those whose name and unit contain the given texts.
    static store::ListQuery all();
    static store::ListQuery search(const QString& name, const QString& unit);

    // Deletes the gifts of these ids; their stock-in and usage records stay.
    // "删除礼品成功!" or "删除礼品失败!" (nothing deleted).
    store::Result remove(const QList<qint64>& ids);

    // Gifts with less than `threshold` in stock, in id order.
    store::Fetched<QList<Gift>> belowThreshold(qint64 threshold);

    // The gifts whose stock is not the sum of their stock-in records less the sum of their
    // usage records of the same name and unit, rounded to hundredths, in id order; nothing is
    // written. "读取礼品库存失败!" when they cannot be read.
    store::Fetched<QList<StockMismatch>> stockMismatches();

private:
    store::Fetched<QStringList> distinct(const QString& column);

    store::Database& db_;
};

} // namespace gifts
