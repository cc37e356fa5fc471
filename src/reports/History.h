// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ListQuery.h"
#include "store/Money.h"
#include "store/Result.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace store {
class Database;
}

namespace reports {

// The conditions of a history list as the operator set them.
struct HistoryFilter {
    bool byDate = false; // the date range applies
    QDate from;          // first day, whole
    QDate to;            // last day, whole
    int field = 0;       // position in the window's field list
    QString text;        // the field equals it exactly; empty: no text condition
};

// The figures of a list's status bar.
struct Totals {
    qint64 count = 0;
    store::Money sum;
    // Goods lines only: the amounts of purchases and of returns apart.
    std::optional<store::Money> purchases;
    std::optional<store::Money> returns;
};

// "<count>" and "<sum>" after the window's captions: " 合计次数：3 合计积分：-12.5"; for
// goods lines then the purchases, the returns and the net sales: " 购物金额：300 退货金额：50
// 净销售额：250".
QString totalsText(const Totals& totals, const QString& sumCaption);

// The totals of a points history or a consumption records query (told apart by its key) in
// one statement. The windows count them in the background on a connection of their own.
store::Fetched<Totals> countTotals(store::Database& db, const store::ListQuery& query);

// One row of the points history, as the pop-up menu and the double click need it.
struct HistoryEntry {
    QString document; // dh
    QString card;     // hykh
    QString name;     // hyxm
};

// The points history (lsjl): its list, totals and the deletion that undoes a transaction.
class PointsHistory {
public:
    explicit PointsHistory(store::Database& db) : db_(db) {}

    // The fields of the text condition, in the order of the window's drop-down.
    static QStringList fieldTitles(); // "会员卡号", "会员姓名", "增减原因"

    // Newest first.
    static store::ListQuery query(const HistoryFilter& filter);
    static store::ListQuery forCard(const QString& card);

    // Number of rows and sum of zjjf under the query's condition, in one statement.
    store::Fetched<Totals> totals(const store::ListQuery& query);

    // The row of this id; failure "读取记录失败!" also when it is gone.
    store::Fetched<HistoryEntry> entry(qint64 id);
    // The name of the member holding the card, empty when there is none.
    store::Fetched<QString> memberName(const QString& card);

    // Deletes the history rows of these ids, each with its document's goods lines (xfjl) and
    // gift lines (lpsy), taking its points change back from the member. Other history rows of
    // the same document, the gift stock and the card category stay. All or nothing: the first
    // failing step ends the deletion with "删除记录出错 0<step>" and no row is deleted.
    // Success: "删除成功 ! 如果是错误录入 , 请重新录入 !".
    store::Result remove(const QList<qint64>& ids, const QString& reason = {});

private:
    store::Database& db_;
};

// The consumption records (xfjl): the goods lines of purchases and returns.
class ConsumptionRecords {
public:
    explicit ConsumptionRecords(store::Database& db) : db_(db) {}

    static QStringList fieldTitles(); // "会员卡号", "会员姓名", "商品"

    // Newest first.
    static store::ListQuery query(const HistoryFilter& filter);
    static store::ListQuery forCard(const QString& card);
    // The goods lines of one document of one card.
    static store::ListQuery forDocument(const QString& card, const QString& document);

    // Number of lines and sum of xfjer under the query's condition.
    store::Fetched<Totals> totals(const store::ListQuery& query);

private:
    store::Database& db_;
};

// The gift histories: stock-in records (lprk) and usage by redemptions (lpsy).
enum class GiftHistoryKind { StockIn, Usage };

struct GiftHistoryFilter {
    bool byDate = false;
    QDate from;   // first day, whole
    QDate to;     // last day, whole
    QString name; // lpmc contains it
    QString unit; // dw contains it
};

// The distinct gift names and packing units of the stock (lp), for the drop-downs. A gift
// deleted from the stock is no longer offered, though its records stay.
store::Fetched<QStringList> stockGiftNames(store::Database& db);
store::Fetched<QStringList> stockGiftUnits(store::Database& db);

// The list key of a gift history: "lprk" or "lpsy".
QString giftHistoryKey(GiftHistoryKind kind);
// Every record, newest date first.
store::ListQuery giftHistory(GiftHistoryKind kind);
store::ListQuery giftHistory(GiftHistoryKind kind, const GiftHistoryFilter& filter);

} // namespace reports
