// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-soak-driver: runs the counter's saves against a scratch data home until it is killed,
// and checks afterwards that every save left the data whole.
//
//   hyjf-soak-driver --home DIR --setup          a consistent starting data set
//   hyjf-soak-driver --home DIR --run SEED       saves in a seeded mix, forever; one letter on
//                                                stdout per save that reported success
//   hyjf-soak-driver --home DIR --check          one line per broken invariant, then
//                                                "broken: N"; exit status 1 when N > 0
//
// The mix: purchase with three goods lines and a referrer, return, gift redemption, cash
// redemption, verbal loss (reported or cancelled), card replacement, deletion of a purchase's
// history row, stock-in and a category level change; and of stored value and count cards:
// recharge, purchase paid by balance (the purchase save), return given back to the balance,
// refund of a recharge, count-card sale and use. Before deleting a history row the driver
// notes its document number in deleted.txt, so the checker knows that the referrer's
// commission row of that document may stand alone.
//
// Every save of stored value or count cards carries a fresh key, written to pending.txt
// before the save starts. A run starts by saving the pending one again with its key, as an
// operator retries after a crash: it must post once, whether the killed save got to its
// commit or not.

#include "counter/CounterService.h"
#include "counter/LevelRules.h"
#include "gifts/StockService.h"
#include "members/LossService.h"
#include "platform/DataHome.h"
#include "platform/Prompt.h"
#include "platform/Rng.h"
#include "reports/History.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kOperator = u"soak"_s;
constexpr int kReferrers = 4;
constexpr int kCustomers = 40;

using platform::Rng;

// Answers Yes to every question and keeps quiet: the driver has no operator.
class YesPrompt : public platform::Prompt {
public:
    void message(const QString&, const QString&, platform::MessageIcon) override {}
    bool ask(const QString&, const QString&) override { return true; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseDirectory(const QString&, const QString&) override { return {}; }
    std::optional<QString> text(const QString&, const QString&) override { return u"soak"_s; }
};

QString journalPath(const QString& home) {
    return QDir(home).filePath(u"deleted.txt"_s);
}

QString pendingPath(const QString& home) {
    return QDir(home).filePath(u"pending.txt"_s);
}

QStringList column(store::Database& db, const QString& sql, const store::Values& values = {}) {
    QStringList out;
    db.forEach(sql, values, [&out](const store::Row& r) { out << r.value(0).toString(); });
    return out;
}

bool openHome(store::Database& db, const QString& home) {
    const QString path = platform::DataHome(home).databasePath();
    if (!db.open(path, store::defaultDatabasePassword())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(db.lastError()));
        return false;
    }
    return true;
}

int setup(const QString& home) {
    QDir().mkpath(home);
    const QString path = platform::DataHome(home).databasePath();
    if (const store::Result made =
            store::createDatabaseFile(path, store::defaultDatabasePassword());
        !made) {
        std::fprintf(stderr, "%s\n", qPrintable(made.message()));
        return 1;
    }
    store::Database db;
    if (!openHome(db, home))
        return 1;
    bool ok = true;
    // Three levels that cards move between as their points change.
    const struct {
        const char16_t* name;
        double lower, upper;
    } levels[] = {{u"普通卡", 0, 4999.99}, {u"银卡", 5000, 9999.99}, {u"金卡", 10000, 99999999}};
    for (const auto& l : levels)
        ok = ok && db.execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values(?,1,1,1,?,?)"_s,
                              {QString::fromUtf16(l.name), l.lower, l.upper});
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int i = 0; i < kReferrers + kCustomers; ++i) {
        const bool referrer = i < kReferrers;
        const QString card = (referrer ? u"R%1"_s : u"C%1"_s).arg(i, 4, 10, QChar(u'0'));
        const QString refCard =
            referrer ? QString() : u"R%1"_s.arg(i % kReferrers, 4, 10, QChar(u'0'));
        ok = ok && db.execute(u"insert into hy(hykh,klb,hyxm,xb,sfzh,srlx,jf,dz,gddh,sjhm,qyrq,"
                              "ktgsbz,bz,tjrkh,tjrxm,tcbl) values(?,?,?,'','','',0,'','','',?,0,'',"
                              "?,?,?)"_s,
                              {card, u"普通卡"_s, u"会员"_s + card, today, refCard,
                               refCard.isEmpty() ? QString() : u"会员"_s + refCard,
                               refCard.isEmpty() ? 0.0 : 10.0});
    }
    if (!ok) {
        std::fprintf(stderr, "setup: %s\n", qPrintable(db.lastError()));
        return 1;
    }
    gifts::StockService stock(db);
    for (const auto& [name, unit, points] :
         {std::tuple{u"毛巾"_s, u"条"_s, u"20"_s}, std::tuple{u"雨伞"_s, u"把"_s, u"50"_s},
          std::tuple{u"水杯"_s, u"个"_s, u"35"_s}}) {
        const store::Result in = stock.stockIn(
            {QDate::currentDate(), name, unit, u"100000"_s, points, QString()}, kOperator);
        if (!in) {
            std::fprintf(stderr, "stock-in: %s\n", qPrintable(in.message()));
            return 1;
        }
    }
    // Recharges of every category get 10 % bonus; a count-card plan of two items.
    for (const auto& l : levels)
        ok = ok && db.execute(u"insert into czgz(klb,lx,zsbl) values(?,1,100)"_s,
                              {QString::fromUtf16(l.name)});
    wallet::PlanForm plan;
    plan.name = u"洗车卡"_s;
    plan.items = {{u"洗车"_s, u"5"_s}, {u"打蜡"_s, u"2"_s}};
    plan.price = u"200"_s;
    if (!ok || !wallet::CountCardService(db).savePlan(std::nullopt, plan)) {
        std::fprintf(stderr, "setup wallet: %s\n", qPrintable(db.lastError()));
        return 1;
    }
    // Opening points through ordinary purchases, so the history explains every point.
    counter::CounterService service(db);
    for (const QString& card : column(db, u"select hykh from hy where tjrkh<>'' order by id"_s)) {
        const auto saved = service.purchase(
            {card,
             {{u"开卡礼包"_s, u"1000"_s}, {u"开卡礼包"_s, u"1000"_s}, {u"开卡礼包"_s, u"1000"_s}},
             u"3000"_s,
             QDate::currentDate(),
             counter::PaymentWay::Cash,
             {},
             wallet::newSaveKey()},
            kOperator, QDateTime::currentDateTime());
        if (!saved) {
            std::fprintf(stderr, "opening purchase: %s\n", qPrintable(saved.message()));
            return 1;
        }
    }
    QFile(journalPath(home)).remove();
    QFile(pendingPath(home)).remove();
    return 0;
}

// ---------------------------------------------------------------------------------------
// The mix.

class Driver {
public:
    Driver(store::Database& db, const QString& home, quint64 seed)
        : db_(db), rng_(seed), journal_(journalPath(home)), pending_(pendingPath(home)),
          service_(db), storedValue_(db), countCards_(db) {}

    // The save the last run had started under its key, saved again with that key: the
    // letter of its kind when it reported success (a repeated answer included), else 0.
    char retryPending() {
        if (!pending_.open(QIODevice::ReadOnly))
            return 0;
        const QStringList fields = QString::fromUtf8(pending_.readAll()).split(u'\t');
        pending_.close();
        if (fields.size() < 3)
            return 0;
        return walletSave(fields[0].at(0).toLatin1(), fields[1], fields.mid(2));
    }

    // One save of the mix: the letter of its kind when it reported success, else 0.
    //   P purchase, R return, G gift redemption, C cash redemption, V verbal loss or its
    //   cancellation, F card replacement, D history deletion, S stock-in, L level change,
    //   Y recharge, B purchase paid by balance, T return given back to the balance,
    //   Q refund of a recharge, K count-card sale, U count-card use
    char step() {
        switch (rng_.below(20)) {
        case 12:
        case 13:
            return startWallet('Y', {customer(), amount(100, 1000)});
        case 14:
        case 15:
            return startWallet('B', purchaseArgs());
        case 16:
            return startWallet('T', returnArgs());
        case 17:
            return startWallet('Q', {pick(u"select id from czmx where lx='充值' and id not in "
                                          "(select cxid from czmx where lx='退款')"_s)});
        case 18:
            return startWallet('K', {customer()});
        case 19:
            return startWallet('U', useArgs());
        default:
            break;
        }
        switch (rng_.below(12)) {
        case 0:
        case 1:
        case 2:
            return purchase() ? 'P' : 0;
        case 3:
            return giveBack() ? 'R' : 0;
        case 4:
            return redeemGifts() ? 'G' : 0;
        case 5:
            return redeemCash() ? 'C' : 0;
        case 6:
            return verbalLoss() ? 'V' : 0;
        case 7:
            return replace() ? 'F' : 0;
        case 8:
            return deleteHistory() ? 'D' : 0;
        case 9:
            return stockIn() ? 'S' : 0;
        default:
            return levelChange() ? 'L' : 0;
        }
    }

private:
    QString pick(const QString& sql) {
        const QStringList all = column(db_, sql);
        return all.isEmpty() ? QString() : all[rng_.below(all.size())];
    }
    // A customer who may use the counter: has a referrer, is not reported lost.
    QString customer() { return pick(u"select hykh from hy where ktgsbz=0 and tjrkh<>''"_s); }
    QString amount(int lo, int hi) { return QString::number(lo + rng_.below(hi - lo + 1)); }
    bool report(const char* what, const QString& message, bool ok) {
        if (!ok && ++failures_ % 50 == 1)
            std::fprintf(stderr, "%s: %s\n", what, qPrintable(message));
        return ok;
    }

    // Notes the save with a fresh key in pending.txt, then saves it.
    char startWallet(char kind, const QStringList& args) {
        if (args.contains(QString()))
            return report("wallet", u"nothing to act on"_s, false) ? kind : 0;
        const QString key = wallet::newSaveKey();
        const QByteArray line =
            (QString(QChar::fromLatin1(kind)) + u'\t' + key + u'\t' + args.join(u'\t')).toUtf8();
        if (!pending_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
            pending_.write(line) != line.size())
            return report("wallet", u"no pending file"_s, false) ? kind : 0;
        pending_.close();
        return walletSave(kind, key, args);
    }

    char walletSave(char kind, const QString& key, const QStringList& a) {
        const QDateTime now = QDateTime::currentDateTime();
        bool ok = false;
        QString message;
        auto took = [&](const auto& fetched) {
            ok = fetched.ok();
            message = ok ? QString() : fetched.message();
        };
        switch (kind) {
        case 'Y':
            took(storedValue_.recharge({a.value(0), a.value(1), u"现金"_s, {}, key}, kOperator,
                                       now));
            break;
        case 'B':
        case 'T': {
            counter::GoodsForm form{a.value(0), {}, a.value(1), QDate::currentDate()};
            for (int i = 3; i + 1 < a.size(); i += 2)
                form.lines.append({a[i], a[i + 1]});
            form.payment = counter::PaymentWay::Balance;
            form.original = a.value(2);
            form.key = key;
            if (kind == 'B')
                took(service_.purchase(form, kOperator, now));
            else
                took(service_.giveBack(form, kOperator, now));
            break;
        }
        case 'Q':
            took(storedValue_.refund(a.value(0).toLongLong(), u"现金"_s, key, kOperator, now));
            break;
        case 'K': {
            const QString plan = pick(u"select id from jcxm"_s);
            took(countCards_.sell(a.value(0), plan.toLongLong(), u"现金"_s, key, kOperator, now));
            break;
        }
        case 'U':
            took(countCards_.use(a.value(0).toLongLong(), a.value(1), key, kOperator, now));
            break;
        default:
            return 0;
        }
        return report("wallet", QString(QChar::fromLatin1(kind)) + u": "_s + message, ok) ? kind
                                                                                          : 0;
    }

    // card, amount, original (none), then three goods lines as name and amount.
    QStringList purchaseArgs() {
        const QString a = amount(1, 100), b = amount(1, 100), c = amount(1, 100);
        return {customer(),
                QString::number(a.toInt() + b.toInt() + c.toInt()),
                QString(u"-"_s),
                u"茶叶"_s,
                a,
                u"牙膏"_s,
                b,
                u"大米"_s,
                c};
    }
    // card, amount, original document: a part of a purchase paid by balance, one goods line.
    QStringList returnArgs() {
        const auto rows = db_.query(u"select h.hykh,m.dh,m.je from czmx m join hy h on "
                                    "h.id=m.hyid where m.lx='消费' and h.ktgsbz=0"_s);
        if (!rows || rows->isEmpty())
            return {QString()};
        const store::Row& r = (*rows)[rng_.below(rows->size())];
        const qint64 paid = std::max<qint64>(r.value(2).toLongLong() / 100, 1);
        const QString a = QString::number(1 + rng_.below(std::min<qint64>(paid, 50)));
        return {r.value(0).toString(), a, r.value(1).toString(), u"茶叶"_s, a};
    }
    // count card, item: one with uses left, of a member who may use the counter.
    QStringList useArgs() {
        const auto rows = db_.query(u"select k.id,m.xm from jck k join jckmx m on m.jckid=k.id "
                                    "join hy h on h.id=k.hyid where k.tk=0 and m.sycs>0 and "
                                    "h.ktgsbz=0"_s);
        if (!rows || rows->isEmpty())
            return {QString()};
        const store::Row& r = (*rows)[rng_.below(rows->size())];
        return {r.value(0).toString(), r.value(1).toString()};
    }

    bool purchase() {
        const QString a = amount(10, 500), b = amount(10, 500), c = amount(10, 500);
        const QString total = QString::number(a.toInt() + b.toInt() + c.toInt());
        const auto saved = service_.purchase({customer(),
                                              {{u"茶叶"_s, a}, {u"牙膏"_s, b}, {u"大米"_s, c}},
                                              total,
                                              QDate::currentDate(),
                                              counter::PaymentWay::Cash,
                                              {},
                                              wallet::newSaveKey()},
                                             kOperator, QDateTime::currentDateTime());
        return report("purchase", saved.message(), bool(saved));
    }
    bool giveBack() {
        const QString a = amount(10, 200);
        const auto saved = service_.giveBack({customer(),
                                              {{u"茶叶"_s, a}},
                                              a,
                                              QDate::currentDate(),
                                              counter::PaymentWay::Cash,
                                              {},
                                              wallet::newSaveKey()},
                                             kOperator, QDateTime::currentDateTime());
        return report("return", saved.message(), bool(saved));
    }
    bool redeemGifts() {
        const auto gifts = service_.giftsInStock(QString());
        if (!gifts || gifts->size() < 2)
            return report("gifts", u"no gifts"_s, false);
        counter::RedemptionForm form;
        form.card = customer();
        form.date = QDate::currentDate();
        form.key = wallet::newSaveKey();
        for (int i = 0; i < 2; ++i) {
            const counter::StockGift& g = (*gifts)[(rng_.below(gifts->size()) + i) % gifts->size()];
            form.lines << counter::GiftLine{g.name, g.unit, amount(1, 3), g.pointsEach};
        }
        const auto saved = service_.redeem(form, kOperator, QDateTime::currentDateTime());
        return report("gift redemption", saved.message(), bool(saved));
    }
    bool redeemCash() {
        counter::RedemptionForm form;
        form.card = customer();
        form.cash = true;
        form.points = amount(10, 300);
        form.cashAmount = amount(1, 30);
        form.date = QDate::currentDate();
        form.key = wallet::newSaveKey();
        const auto saved = service_.redeem(form, kOperator, QDateTime::currentDateTime());
        return report("cash redemption", saved.message(), bool(saved));
    }
    bool verbalLoss() {
        members::LossService loss(db_);
        const QString lost = pick(u"select hykh from hy where ktgsbz=1"_s);
        // Keep most cards usable: a lost card is mostly found again.
        if (!lost.isEmpty() && rng_.below(3) != 0) {
            const store::Result r = loss.cancelLoss(lost, kOperator, QDateTime::currentDateTime());
            return report("cancel loss", r.message(), bool(r));
        }
        const store::Result r =
            loss.reportLoss(customer(), kOperator, QDateTime::currentDateTime());
        return report("verbal loss", r.message(), bool(r));
    }
    bool replace() {
        // Customers only: the referrers' cards stay, so commissions keep reaching a member.
        const QString old = pick(u"select hykh from hy where tjrkh<>''"_s);
        const QString fresh = u"N%1"_s.arg(rng_.next() % 1000000000ull, 9, 10, QChar(u'0'));
        const store::Result r = members::LossService(db_).replaceCard(old, fresh, kOperator,
                                                                      QDateTime::currentDateTime());
        return report("replacement", r.message(), bool(r));
    }
    bool deleteHistory() {
        const auto rows =
            db_.query(u"select id,dh from lsjl where zjyy=?"_s, {counter::kPurchaseReason});
        if (!rows || rows->isEmpty())
            return report("deletion", u"no purchase"_s, false);
        const store::Row& row = (*rows)[rng_.below(rows->size())];
        // Noted before the deletion: a kill in between leaves a note for a row that stayed,
        // which the checker allows.
        if (!journal_.isOpen() && !journal_.open(QIODevice::Append | QIODevice::Unbuffered))
            return report("deletion", u"no journal"_s, false);
        journal_.write((row.value(1).toString() + u"\n"_s).toUtf8());
        const store::Result r = reports::PointsHistory(db_).remove({row.value(0).toLongLong()});
        return report("deletion", r.message(), bool(r));
    }
    bool stockIn() {
        static const QStringList names{u"毛巾"_s, u"雨伞"_s, u"水杯"_s};
        static const QStringList units{u"条"_s, u"把"_s, u"个"_s};
        static const QStringList points{u"20"_s, u"50"_s, u"35"_s};
        const qint64 i = rng_.below(3);
        const store::Result r = gifts::StockService(db_).stockIn(
            {QDate::currentDate(), names[i], units[i], amount(1, 50), points[i], QString()},
            kOperator);
        return report("stock-in", r.message(), bool(r));
    }
    bool levelChange() {
        const auto rows = db_.query(u"select hykh,klb,jf from hy where ktgsbz=0"_s);
        if (!rows || rows->isEmpty())
            return report("level", u"no member"_s, false);
        const store::Row& row = (*rows)[rng_.below(rows->size())];
        counter::LevelRuleService rules(db_);
        const auto read = rules.read();
        const auto total = store::Money::fromStored(row.value(2));
        if (!read || !total)
            return report("level", u"no rules"_s, false);
        const auto direction =
            rng_.below(2) ? counter::LevelDirection::Up : counter::LevelDirection::Down;
        const counter::LevelOutcome outcome = rules.offerLevelChange(
            *read, direction, row.value(0).toString(), row.value(1).toString(), *total);
        // Only a change writes; a card already in its level is no save and no failure.
        report("level", u"failed"_s, outcome != counter::LevelOutcome::Failed);
        return outcome == counter::LevelOutcome::Changed;
    }

    store::Database& db_;
    Rng rng_;
    QFile journal_;
    QFile pending_;
    counter::CounterService service_;
    wallet::StoredValueService storedValue_;
    wallet::CountCardService countCards_;
    quint64 failures_ = 0;
};

int run(const QString& home, quint64 seed) {
    store::Database db;
    if (!openHome(db, home))
        return 1;
    YesPrompt prompt;
    platform::installPrompt(&prompt);
    Driver driver(db, home, seed);
    if (const char kind = driver.retryPending(); kind && ::write(1, &kind, 1) != 1)
        return 1;
    for (;;) {
        const char kind = driver.step();
        if (kind && ::write(1, &kind, 1) != 1)
            return 1;
    }
}

// ---------------------------------------------------------------------------------------
// The invariants.

class Checker {
public:
    Checker(store::Database& db, const QString& home) : db_(db) {
        QFile f(journalPath(home));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    deleted_.insert(QString::fromUtf8(line));
    }

    int run() {
        const QStringList integrity = column(db_, u"PRAGMA integrity_check"_s);
        if (integrity != QStringList{u"ok"_s})
            broken(u"integrity_check: "_s + integrity.join(u"; "_s));
        rows(u"points: card %1 holds %2, its history sums to %3"_s,
             u"select h.hykh,h.jf,coalesce((select round(sum(zjjf),2) from lsjl l where "
             "l.hykh=h.hykh),0) s from hy h where abs(h.jf-s)>0.004"_s);
        readReplacements();
        // Points history and consumption records move with a replaced card; gift usage keeps
        // the card that took the gifts, which must lead to a member through its replacements.
        for (const QString& t : {u"lsjl"_s, u"xfjl"_s})
            rows(u"orphan: "_s + t + u" row %1 of card %2 that no member holds"_s,
                 u"select id,hykh from "_s + t + u" where hykh not in (select hykh from hy)"_s);
        db_.forEach(u"select id,hykh from lpsy"_s, {}, [&](const store::Row& r) {
            if (!members_.contains(current(r.value(1).toString())))
                broken(u"orphan: lpsy row %1 of card %2 that leads to no member"_s.arg(
                    r.value(0).toString(), r.value(1).toString()));
        });
        documents();
        rows(u"stock: %1/%2 holds %3, stock-ins minus usage %4"_s,
             u"select p.lpmc,p.dw,p.sl,round(coalesce((select sum(sl) from lprk r where "
             "r.lpmc=p.lpmc and r.dw=p.dw),0)-coalesce((select sum(sl) from lpsy u where "
             "u.lpmc=p.lpmc and u.dw=p.dw),0),2) e from lp p where abs(p.sl-e)>0.004"_s);
        rows(u"counters: document %1 lies beyond the counters (%2)"_s,
             u"select d,(select max(nr) from zdbh) from (select dh d from lsjl union select dh "
             "from xfjl union select dh from lpsy union select dh from czmx union select dh "
             "from jcmx) where d>(select max(nr) from zdbh)"_s);
        wallet();
        for (auto it = replacedBy_.cbegin(); it != replacedBy_.cend(); ++it) {
            const QString& old = it.key();
            if (members_.contains(old) || !members_.contains(current(old)))
                broken(u"replacement: old card %1 still has a member or %2 has none"_s.arg(
                    old, current(old)));
        }
        rows(u"replacement: old card %1 still holds %2 history and goods rows"_s,
             u"select jkh,(select count(*) from lsjl where hykh=jkh)+(select count(*) from xfjl "
             "where hykh=jkh) n from zsgs where n>0"_s);
        rows(u"verbal loss: card %1 flagged %2 with %3 open records"_s,
             u"select h.hykh,h.ktgsbz,(select count(*) from ktgs k where k.hykh=h.hykh and "
             "coalesce(k.qxgssj,'')='') n from hy h where (h.ktgsbz=1)<>(n>0)"_s);
        std::printf("broken: %d\n", broken_);
        return broken_ > 0 ? 1 : 0;
    }

private:
    void readReplacements() {
        db_.forEach(u"select jkh,xkh from zsgs"_s, {}, [&](const store::Row& r) {
            replacedBy_.insert(r.value(0).toString(), r.value(1).toString());
        });
        for (const QString& card : column(db_, u"select hykh from hy"_s))
            members_.insert(card);
    }
    // The card now standing for `card`: the end of its chain of replacements.
    QString current(QString card) const {
        for (int hops = 0; replacedBy_.contains(card) && hops <= replacedBy_.size(); ++hops)
            card = replacedBy_.value(card);
        return card;
    }
    void broken(const QString& what) {
        ++broken_;
        std::printf("%s\n", qPrintable(what));
    }
    void rows(const QString& text, const QString& sql) {
        const bool ran = db_.forEach(sql, {}, [&](const store::Row& r) {
            QString line = text;
            for (int i = 0; i < r.size(); ++i)
                line = line.arg(r.value(i).toString());
            broken(line);
        });
        if (!ran)
            broken(u"cannot read: "_s + db_.lastError());
    }

    // Stored value and count cards: every balance is the sum of its ledger and never below
    // zero, every ledger row's balances after are the running sums, every item's uses left
    // are the sum of its ledger rows (sold − used + reversed − refunded) and never below zero,
    // every key posted once, and every payment by balance belongs to its purchase.
    void wallet() {
        rows(u"balance: member %1 holds %2/%3, the ledger sums to %4/%5"_s,
             u"select c.hyid,c.bj,c.zs,ifnull(s.b,0),ifnull(s.z,0) from czye c left join "
             "(select hyid,sum(bjbd) b,sum(zsbd) z from czmx group by hyid) s on s.hyid=c.hyid "
             "where c.bj<>ifnull(s.b,0) or c.zs<>ifnull(s.z,0) or c.bj<0 or c.zs<0"_s);
        rows(u"balance: member %1 has ledger rows but no balance"_s,
             u"select distinct hyid from czmx where hyid not in (select hyid from czye)"_s);
        rows(u"ledger: row %1 says %2/%3 after, the rows up to it sum to %4/%5"_s,
             u"select m.id,m.bjye,m.zsye,(select sum(bjbd) from czmx p where p.hyid=m.hyid and "
             "p.id<=m.id) b,(select sum(zsbd) from czmx p where p.hyid=m.hyid and p.id<=m.id) z "
             "from czmx m where m.bjye<>b or m.zsye<>z"_s);
        rows(u"uses: card %1 item %2 has %3 left, its ledger sums to %4"_s,
             u"select i.jckid,i.xm,i.sycs,ifnull((select sum(csbd) from jcmx j where "
             "j.jckid=i.jckid and j.xm=i.xm),0) s from jckmx i where i.sycs<>s or i.sycs<0"_s);
        for (const QString& t : {u"czmx"_s, u"jcmx"_s})
            rows(u"key: "_s + t + u" key %1 posted %2 times"_s,
                 u"select mjh,count(*) n from "_s + t + u" group by mjh having n>1"_s);
        rows(u"refund: recharge %1 refunded %2 times"_s,
             u"select cxid,count(*) n from czmx where lx='退款' group by cxid having n>1"_s);
        rows(
            u"return: payment %1 of %2 got back %3, more than it took"_s,
            u"select p.id,-(p.bjbd+p.zsbd),(select sum(bjbd+zsbd) from czmx r where "
            "r.lx='退货' and r.cxid=p.id) g from czmx p where p.lx='消费' and g>-(p.bjbd+p.zsbd)"_s);
        // A payment's purchase: the same member's purchase of that amount, unless deleted.
        db_.forEach(u"select m.id,m.dh,m.je,(select round(sum(xfjer)*100) from xfjl x where "
                    "x.dh=m.dh),(select count(*) from lsjl l join hy h on h.hykh=l.hykh where "
                    "l.dh=m.dh and l.zjyy=? and h.id=m.hyid) from czmx m where m.lx='消费'"_s,
                    {counter::kPurchaseReason}, [&](const store::Row& r) {
                        const QString dh = r.value(1).toString();
                        if (deleted_.contains(dh))
                            return;
                        if (r.value(4).toLongLong() != 1 ||
                            r.value(2).toLongLong() != r.value(3).toLongLong())
                            broken(u"payment %1: purchase %2 of %3 fen not found"_s.arg(
                                r.value(0).toString(), dh, r.value(2).toString()));
                    });
    }

    // Each document: one main history row (purchase, return or redemption) with all its
    // lines, or - after a deletion - only the referrer's commission row.
    void documents() {
        struct Doc {
            QStringList main; // zjyy of the rows other than commissions
            QString mainCard;
            int commissions = 0;
            QSet<QString> goodsCards, giftCards;
            int goods = 0, gifts = 0;
            double cash = 0;
        };
        QMap<QString, Doc> docs;
        db_.forEach(u"select dh,hykh,zjyy,fxj from lsjl"_s, {}, [&](const store::Row& r) {
            Doc& d = docs[r.value(0).toString()];
            const QString reason = r.value(2).toString();
            if (reason.startsWith(counter::kCommissionReason)) {
                ++d.commissions;
            } else {
                d.main << reason;
                d.mainCard = r.value(1).toString();
                d.cash = r.value(3).toDouble();
            }
        });
        db_.forEach(u"select dh,hykh from xfjl"_s, {}, [&](const store::Row& r) {
            Doc& d = docs[r.value(0).toString()];
            ++d.goods;
            d.goodsCards.insert(r.value(1).toString());
        });
        db_.forEach(u"select dh,hykh from lpsy"_s, {}, [&](const store::Row& r) {
            Doc& d = docs[r.value(0).toString()];
            ++d.gifts;
            d.giftCards.insert(r.value(1).toString());
        });
        for (auto it = docs.cbegin(); it != docs.cend(); ++it) {
            const Doc& d = *it;
            const QString dh = it.key();
            auto bad = [&](const QString& why) { broken(u"document "_s + dh + u": "_s + why); };
            if (d.main.size() > 1) {
                bad(u"belongs to %1 transactions (%2)"_s.arg(d.main.size())
                        .arg(d.main.join(u","_s)));
                continue;
            }
            if (d.main.isEmpty()) {
                if (d.goods || d.gifts)
                    bad(u"lines without their history row"_s);
                else if (!deleted_.contains(dh))
                    bad(u"commission without the purchase it came from"_s);
                continue;
            }
            const QString& reason = d.main.first();
            const bool lines =
                reason == counter::kPurchaseReason || reason == counter::kReturnReason;
            if (lines) {
                // Purchases of the mix carry three goods lines, returns one.
                const int want = reason == counter::kPurchaseReason ? 3 : 1;
                if (d.goods != want || d.gifts)
                    bad(u"%1 with %2 goods and %3 gift lines"_s.arg(reason).arg(d.goods).arg(
                        d.gifts));
                if (d.commissions != 1)
                    bad(u"%1 with %2 commission rows"_s.arg(reason).arg(d.commissions));
                if (d.goodsCards != QSet<QString>{d.mainCard})
                    bad(u"goods lines of another card"_s);
            } else if (reason == counter::kRedemptionReason) {
                const int want = d.cash > 0 ? 0 : 2;
                if (d.gifts != want || d.goods || d.commissions)
                    bad(u"redemption with %1 gift lines, %2 goods lines, %3 commissions"_s
                            .arg(d.gifts)
                            .arg(d.goods)
                            .arg(d.commissions));
                QSet<QString> giftHolders;
                for (const QString& card : d.giftCards)
                    giftHolders.insert(current(card));
                if (d.gifts && giftHolders != QSet<QString>{current(d.mainCard)})
                    bad(u"gift lines of another card"_s);
            } else {
                bad(u"unknown reason "_s + reason);
            }
        }
    }

    store::Database& db_;
    QSet<QString> deleted_;
    QHash<QString, QString> replacedBy_; // zsgs: old card -> new card
    QSet<QString> members_;
    int broken_ = 0;
};

int check(const QString& home) {
    store::Database db;
    if (!openHome(db, home)) {
        std::printf("broken: 1\n");
        return 1;
    }
    return Checker(db, home).run();
}

int usage() {
    std::fprintf(stderr, "usage: hyjf-soak-driver --home DIR (--setup | --run SEED | --check)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype h = args.indexOf(u"--home"_s);
    if (h < 0 || h + 1 >= args.size())
        return usage();
    const QString home = args[h + 1];
    if (args.contains(u"--setup"_s))
        return setup(home);
    if (args.contains(u"--check"_s))
        return check(home);
    const qsizetype r = args.indexOf(u"--run"_s);
    if (r >= 0 && r + 1 < args.size())
        return run(home, args[r + 1].toULongLong());
    return usage();
}
