// SPDX-License-Identifier: GPL-3.0-or-later
// One counter of the race: saves purchases and cash redemptions, as fast as it can, on a
// few members that the other counter works on at the same moment.
//   race_worker <data home> <counter number> <saves>
// Prints "saved N refused M" and ends with 0, or names the first save that failed for
// another reason than the member's points and ends with 1.
#include "counter/CounterService.h"
#include "members/Points.h"
#include "platform/DataHome.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "wallet/StoredValue.h"

#include <QCoreApplication>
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
    const QString operatorName = u"收银%1"_s.arg(counter);
    const QDate day(2024, 3, 4);
    int saved = 0;
    int refused = 0;
    for (int i = 0; i < saves; ++i) {
        const QString card = u"M%1"_s.arg((i * 7 + counter) % 10);
        const QDateTime now(day, QTime(8, 0).addSecs(i % 36000));
        // Two purchases earn 2 points each; every third save spends 5, often more than the
        // member has while the other counter spends on the same card.
        // Every save under a key of its own, as a window opens it.
        const QString key = wallet::newSaveKey();
        const store::Fetched<counter::Saved> done =
            i % 3 == 2
                ? service.redeem(counter::RedemptionForm{card, true, {}, u"5"_s, u"1"_s, day, key},
                                 operatorName, now)
                : service.purchase(
                      counter::GoodsForm{
                          card, {}, u"20"_s, day, counter::PaymentWay::Cash, {}, key},
                      operatorName, now);
        if (done && done->repeated) {
            out << "save " << i << " on " << card << ": a fresh key answered as repeated"
                << Qt::endl;
            return 1;
        }
        if (done) {
            ++saved;
        } else if (done.message() == members::kPointsNotEnough) {
            ++refused;
        } else {
            out << "save " << i << " on " << card << ": " << done.message() << " ("
                << db.lastError() << ")" << Qt::endl;
            return 1;
        }
    }
    out << "saved " << saved << " refused " << refused << Qt::endl;
    return 0;
}
