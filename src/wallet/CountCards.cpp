// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/CountCards.h"

#include "store/Database.h"

namespace wallet {

using store::Fetched;
using store::Money;
using store::Result;

namespace {
const QString kNotYet = QStringLiteral("未实现");
}

QString countKindText(CountKind kind) {
    switch (kind) {
    case CountKind::Sale:
        return QStringLiteral("售卡");
    case CountKind::Use:
        return QStringLiteral("消费");
    case CountKind::Reversal:
        return QStringLiteral("冲正");
    case CountKind::Refund:
        return QStringLiteral("退卡");
    }
    return {};
}

bool MemberCard::expiredOn(const QDate& day) const {
    return expires && *expires < day;
}

Fetched<QList<Plan>> CountCardService::plans(bool) {
    return Fetched<QList<Plan>>::failure(kNotYet);
}
Fetched<qint64> CountCardService::savePlan(std::optional<qint64>, const PlanForm&) {
    return Fetched<qint64>::failure(kNotYet);
}
Result CountCardService::removePlan(qint64) {
    return Result::failure(kNotYet);
}
Fetched<QList<MemberCard>> CountCardService::cards(const QString&) {
    return Fetched<QList<MemberCard>>::failure(kNotYet);
}
Fetched<CountPosting> CountCardService::sell(const QString&, qint64, const QString&, const QString&,
                                             const QString&, const QDateTime&) {
    return Fetched<CountPosting>::failure(kNotYet);
}
Fetched<CountPosting> CountCardService::use(qint64, const QString&, const QString&, const QString&,
                                            const QDateTime&) {
    return Fetched<CountPosting>::failure(kNotYet);
}
Fetched<CountPosting> CountCardService::reverse(qint64, const QString&, const QString&,
                                                const QDateTime&) {
    return Fetched<CountPosting>::failure(kNotYet);
}
Fetched<Money> CountCardService::refundAmount(qint64, const QDate&) {
    return Fetched<Money>::failure(kNotYet);
}
Fetched<CountPosting> CountCardService::refund(qint64, const QString&, const QString&,
                                               const QString&, const QDateTime&) {
    return Fetched<CountPosting>::failure(kNotYet);
}
Fetched<bool> CountCardService::anyOutstanding(const QDate&) {
    return Fetched<bool>::failure(kNotYet);
}
Fetched<QList<CountOutstanding>> CountCardService::outstanding(const QDate&) {
    return Fetched<QList<CountOutstanding>>::failure(kNotYet);
}
store::ListQuery CountCardService::sales(const QDate&, const QDate&) {
    return store::ListQuery::all(QStringLiteral("jcmx"));
}
store::ListQuery CountCardService::uses(const QDate&, const QDate&) {
    return store::ListQuery::all(QStringLiteral("jcmx"));
}
store::ListQuery CountCardService::ledgerOf(qint64 memberId) {
    return store::ListQuery::filtered(QStringLiteral("jcmx"), QStringLiteral("hyid=?"), {memberId});
}
QString CountCardService::useNotice(const QString&, const CountPosting&) {
    return {};
}

} // namespace wallet
