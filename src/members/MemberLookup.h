// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ListQuery.h"
#include "store/Money.h"
#include "store/Result.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace store {
class Database;
}

namespace members {

// One member as the member boxes show it (query window, loss windows, counter panel).
struct Member {
    qint64 id = 0;
    QString card;     // hykh
    QString category; // klb
    QString name;     // hyxm
    QString sex;      // xb
    QString idNumber; // sfzh
    QString birthday; // sr, yyyy-mm-dd or empty
    store::Money points;
    QString address;         // dz
    QString landline;        // gddh
    QString mobile;          // sjhm
    QString issued;          // qyrq, yyyy-mm-dd or empty
    bool verbalLoss = false; // ktgsbz
};

// The four member boxes that double as fuzzy-search inputs.
enum class SearchField { Name, IdNumber, Landline, Mobile };

// One row of the fuzzy-search pop-up.
struct SearchHit {
    qint64 id = 0;
    QString card;
    QString name;
    QString idNumber;
};

// The conditions of the all-members window, as the operator set them. Each is used only
// when its box is ticked; the points stay text so that the service decides what is valid.
struct MemberFilter {
    bool byIssueDate = false;
    QDate issuedFrom; // both days inclusive
    QDate issuedTo;
    bool byPoints = false;
    QString pointsFrom; // both bounds inclusive
    QString pointsTo;
    bool byCategory = false;
    QString category; // the category name contains this text
};

// Reads of the member register that change nothing: a member by card, the fuzzy search and
// the list query of the all-members window.
// The member of a row whose first thirteen columns are, in this order, id, hykh, klb, hyxm,
// xb, sfzh, sr, jf, dz, gddh, sjhm, qyrq, ktgsbz; nullopt when jf holds no number this
// program wrote (it is never shown as if it were 0).
std::optional<Member> memberFromRow(const QVariantList& row);

class MemberLookup {
public:
    explicit MemberLookup(store::Database& db) : db_(db) {}

    // The member holding exactly this card (a lost card too); nullopt when there is none.
    // Fails with "读取会员资料失败!".
    store::Fetched<std::optional<Member>> byCard(const QString& card);

    // Members whose searched column contains `text`, in ascending id, at most `limit` of
    // them and only those with an id above `afterId` (for reading further pages). An empty
    // text finds every member. Fails with "查找会员失败!".
    store::Fetched<QList<SearchHit>> search(SearchField field, const QString& text,
                                            qint64 afterId = 0, int limit = 200);

    // The category names for the category box, in id order.
    store::Fetched<QStringList> categoryNames();

    // The member list with the ticked conditions joined by AND, ascending id; all members
    // when none is ticked. Refuses an empty or non-numeric points bound.
    static store::Fetched<store::ListQuery> allMembersQuery(const MemberFilter& filter);

private:
    store::Database& db_;
};

} // namespace members
