#pragma once

#include "store/ListQuery.h"
#include "store/Money.h"
#include "store/Result.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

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
};

// "<count>" and "<sum>" after the window's captions: " 合计次数：3 合计积分：-12.5".
QString totalsText(const Totals& totals, const QString& sumCaption);

// Counts the totals of points history and consumption records queries on a connection of its
// own, opened at the first count and kept, so that a worker thread can count millions of rows
// while the window stays responsive. Used by one thread at a time.
class TotalsCounter {
public:
    TotalsCounter(QString databasePath, QByteArray password);
    ~TotalsCounter();
    TotalsCounter(const TotalsCounter&) = delete;
    TotalsCounter& operator=(const TotalsCounter&) = delete;

    store::Fetched<Totals> count(const store::ListQuery& query);

private:
    QString path_;
    QByteArray password_;
    std::unique_ptr<store::Database> db_;
};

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
    store::Result remove(const QList<qint64>& ids);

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
