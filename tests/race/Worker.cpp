// SPDX-License-Identifier: GPL-3.0-or-later
// One counter of the race: saves, as fast as it can, on a few members that the other
// counter works on at the same moment: purchases in cash and paid by balance, cash
// redemptions of points and uses of each member's count card.
//   race_worker <data home> <counter number> <saves>
// Prints "saved N refused M uses U" (U of the N saved were count-card uses) and ends with
// 0, or names the first save that failed for another reason than a short balance, points
// or count, and ends with 1.
#include "counter/CounterService.h"
#include "members/Points.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const platform::DataHome home(args.at(1));
    const int counter = args.at(2).toInt();
    const int saves = args.at(3).toInt();
    QTextStream out(stdout);
    store::Database db;
    if (const store::Result opened =
            store::openHomeDatabase(db, home, store::defaultDatabasePassword());
        !opened) {
        out << "open: " << opened.message() << Qt::endl;
        return 1;
    }
    counter::CounterService service(db);
    wallet::CountCardService cards(db);
    const QString operatorName = u"收银%1"_s.arg(counter);
    const QDate day(2024, 3, 4);
    QHash<QString, qint64> countCards; // member's card → its count card
    int saved = 0;
    int refused = 0;
    int uses = 0;
    for (int i = 0; i < saves; ++i) {
        const QString card = u"M%1"_s.arg((i * 7 + counter) % 10);
        const QDateTime now(day, QTime(8, 0).addSecs(i % 36000));
        // Every save under a key of its own, as a window opens it.
        const QString key = wallet::newSaveKey();
        QString refusal;
        store::Fetched<QString> done = QString();
        switch (i % 4) {
        case 0:   // a purchase in cash earns 2 points
        case 1: { // one paid by balance spends 15 yuan, often more than is left
            const counter::PaymentWay way =
                i % 4 == 0 ? counter::PaymentWay::Cash : counter::PaymentWay::Balance;
            const QString amount = i % 4 == 0 ? u"20"_s : u"15"_s;
            const store::Fetched<counter::Saved> s = service.purchase(
                counter::GoodsForm{card, {}, amount, day, way, {}, key}, operatorName, now);
            if (s && s->repeated)
                done = store::Fetched<QString>::failure(u"a fresh key answered as repeated"_s);
            else
                done = s ? store::Fetched<QString>(s->document)
                         : store::Fetched<QString>::failure(s.message());
            refusal = u"储值余额不足!"_s;
            break;
        }
        case 2: { // a cash redemption spends 5 points
            const store::Fetched<counter::Saved> s =
                service.redeem(counter::RedemptionForm{card, true, {}, u"5"_s, u"1"_s, day, key},
                               operatorName, now);
            if (s && s->repeated)
                done = store::Fetched<QString>::failure(u"a fresh key answered as repeated"_s);
            else
                done = s ? store::Fetched<QString>(s->document)
                         : store::Fetched<QString>::failure(s.message());
            refusal = members::kPointsNotEnough;
            break;
        }
        default: { // one use of the member's count card
            if (!countCards.contains(card)) {
                const store::Fetched<QVariant> id = db.scalar(
                    u"select c.id from jck c join hy h on h.id=c.hyid where h.hykh=?"_s, {card});
                if (!id || id->isNull()) {
                    out << "no count card of " << card << Qt::endl;
                    return 1;
                }
                countCards.insert(card, id->toLongLong());
            }
            const store::Fetched<wallet::CountPosting> s =
                cards.use(countCards.value(card), u"洗车"_s, key, operatorName, now);
            if (s && s->repeated)
                done = store::Fetched<QString>::failure(u"a fresh key answered as repeated"_s);
            else
                done = s ? store::Fetched<QString>(s->document)
                         : store::Fetched<QString>::failure(s.message());
            refusal = u"该项目剩余次数为0，不能使用!"_s;
            uses += done ? 1 : 0;
            break;
        }
        }
        if (done) {
            ++saved;
        } else if (done.message() == refusal ||
                   (i % 4 == 1 && done.message() == members::kPointsNotEnough)) {
            ++refused;
        } else {
            out << "save " << i << " on " << card << ": " << done.message() << " ("
                << db.lastError() << ")" << Qt::endl;
            return 1;
        }
    }
    out << "saved " << saved << " refused " << refused << " uses " << uses << Qt::endl;
    return 0;
}
